#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace morv {

class UserInteraction;

// Einstellungen > Verbindung einrichten …: the connect string of the Orb database, typed whole
// as for morvtoorb-batch --store-connect-string and stored by the same code, with the same
// checks. The string may hold a password, so the field hides what is typed (a screen reader
// hears stars too); "Anzeigen" shows it while the person reads it over. One field rather than
// one per entry: the strings of an Orb PC come in many forms (ADO providers, ODBC drivers, DSNs),
// each with entries of its own, and are copied whole from where they stand.
class ConnectDialog : public QDialog {
    Q_OBJECT

public:
    // afterStoring: what the person is told once it is stored, after where it went.
    ConnectDialog(UserInteraction& interaction, QString afterStoring, QWidget* parent = nullptr);

    // Whether a connect string was stored.
    bool stored() const { return stored_; }

    QLineEdit* connectString = nullptr;
    QCheckBox* showText = nullptr;
    QPushButton* storeButton = nullptr;
    // The dialog's buttons; the connection check stands among them.
    QDialogButtonBox* buttons = nullptr;

private:
    void store();

    UserInteraction& interaction_;
    QString afterStoring_;
    bool stored_ = false;
};

} // namespace morv
