#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace morv {

class Failure;
class UserInteraction;

// ReportError as the caller provides it: the window's or the batch converter's.
using ReportErrorFunction =
    std::function<void(const Failure& failure, const QString& module, const QString& procedure)>;

// What the user entered for a run.
struct InputValues {
    QString companyValue;
    QString addressPath;
    QString vehiclePath;
    // The person says the files are Windows-1252 although they read as UTF-8: the check
    // then warns instead of refusing them. The run reads them as it reads every file.
    bool takeAsWindows1252 = false;
};

// What the check found, for a front end that can say more than the check's own message.
struct InputFindings {
    // One text for each item that failed and why ("DebiAddr /srv/DebiAddr: Datei nicht
    // gefunden").
    QStringList reasons;
    // What a person should know of files the run may take all the same.
    QStringList warnings;
    // A file was refused as UTF-8: a front end may offer to take it as Windows-1252.
    bool refusedAsUtf8 = false;
};

// Where the reasons go: apart, for a front end that prints them itself, or after the check's
// own text in its message, for the window, which has nowhere else to show them.
enum class ReasonsShown { Apart, InMessage };

// Checks company and both export files before a run: a company chosen, both paths naming
// files, the first line of each file with the separators of its kind and line ends of the old
// system, and each file in the old system's code page rather than UTF-8 (unless the person
// takes it as Windows-1252). An empty DebiFzg passes: the run converts the addresses alone.
// Shows its own messages; a failure is reported and answered with false, without a message of
// its own. selectedCompanyId receives the company as soon as it is read and keeps it whatever
// follows.
bool checkInput(const InputValues& input, qint32& selectedCompanyId, UserInteraction& interaction,
                const ReportErrorFunction& reportError, InputFindings* findings = nullptr,
                ReasonsShown shown = ReasonsShown::Apart);

// The check for a front end that has only its messages to say things: the reasons follow the
// check's own text, and what it warns of comes in a message of its own before the run.
bool checkInputInMessages(const InputValues& input, qint32& selectedCompanyId,
                          UserInteraction& interaction, const ReportErrorFunction& reportError);

// A plain file, not a folder, not hidden (nor, on Windows, marked as system file).
bool isPlainFile(const QString& path);
// Why a path names no plain file ("Datei nicht gefunden", "ist ein Ordner, keine Datei"),
// empty when it does.
QString notAPlainFile(const QString& path);

// How to mend an export file with LF line ends, or one saved in a Unicode encoding (for
// instance "UTF-8"), in the terms of the system the program runs on: on Windows its own
// tools, elsewhere unix2dos and iconv. A sentence that ends the check's finding.
QString lineEndAdvice(const QString& path);
QString windowsCharsetAdvice(const QString& encoding);

inline constexpr const char* inputCheckModule = "frmMainMorv";
inline constexpr const char* inputCheckProcedure = "CheckEingabe";

} // namespace morv
