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
};

// Checks company and both export files before a run: a company chosen, both paths naming
// files, and the first line of each file with the separators of its kind. Shows its own
// messages; a failure is reported and answered with false, without a message of its own.
// selectedCompanyId receives the company as soon as it is read and keeps it whatever
// follows. findings, where given, receives one text for each item that failed and why
// ("DebiAddr /srv/DebiAddr: Datei nicht gefunden"), for a front end that can say more than
// the check's own message; what the check shows stays the same.
bool checkInput(const InputValues& input, qint32& selectedCompanyId, UserInteraction& interaction,
                const ReportErrorFunction& reportError, QStringList* findings = nullptr);

// A plain file, not a folder, not hidden (nor, on Windows, marked as system file).
bool isPlainFile(const QString& path);
// Why a path names no plain file ("Datei nicht gefunden", "ist ein Ordner, keine Datei"),
// empty when it does.
QString notAPlainFile(const QString& path);

inline constexpr const char* inputCheckModule = "frmMainMorv";
inline constexpr const char* inputCheckProcedure = "CheckEingabe";

} // namespace morv
