#pragma once

#include <QString>
#include <QStringList>

namespace morv {

class Clock;
class UserInteraction;

// Receives a failure in five items, then reports it: the user sees a modal error message
// with all five, and the report is appended to the error file so support can read it after
// the window is gone.
class ErrorReporter {
public:
    ErrorReporter(UserInteraction& interaction, const Clock& clock);

    void setNumber(qint32 number) { number_ = number; }
    void setDescription(const QString& text) { description_ = text; }
    void setVersionText(const QString& text) { versionText_ = text; }
    void setModuleName(const QString& text) { moduleName_ = text; }
    void setProcedureName(const QString& text) { procedureName_ = text; }
    void report();

    // Where reports are appended; none until set.
    void setErrorFile(const QString& path) { errorFile_ = path; }
    const QString& errorFile() const { return errorFile_; }
    // Texts that never reach the message or the file (the connect string's password), masked
    // in the description as withoutSecrets does.
    void setSecrets(const QStringList& secrets) { secrets_ = secrets; }

    static constexpr const char* messageTitle = "Fehler";
    static constexpr const char* fileName = "ERRORLOG.txt";

private:
    UserInteraction& interaction_;
    const Clock& clock_;
    qint32 number_ = 0;
    QString description_;
    QString versionText_;
    QString moduleName_;
    QString procedureName_;
    QString errorFile_;
    QStringList secrets_;
};

} // namespace morv
