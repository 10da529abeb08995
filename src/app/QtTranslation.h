#pragma once

class QCoreApplication;

namespace morv {

// Qt's own texts (the file dialog, the standard buttons, Qt's messages) in German, as the
// program's own texts are, whatever the language of the system. False when the translation is
// not installed: Qt then speaks English, the program's own texts stay German.
bool installQtTranslation(QCoreApplication& application);

} // namespace morv
