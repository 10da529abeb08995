#include "BatchOptions.h"

#include "ConnectSettingCommands.h"
#include "ConversionRun.h"
#include "ErrorReporter.h"
#include "ExportLine.h"
#include "MigrationReport.h"
#include "RejectFile.h"
#include "RunLog.h"
#include "RunRecord.h"
#include "UndoReport.h"

#include <QCommandLineParser>

#include <algorithm>
#include <functional>

namespace morv {

namespace {

const QString programName = QStringLiteral("morvtoorb-batch");
const QString unknownOptionText = QStringLiteral("Unbekannte Option: %1");
const QString missingValueText = QStringLiteral("Fehlender Wert nach %1");
const QString unexpectedValueText = QStringLiteral("Unerwarteter Wert bei %1");
const QString unexpectedArgumentText = QStringLiteral("Unerwartetes Argument: ");
const QString missingOptionText = QStringLiteral("Fehlende Option: %1");
const QString missingOptionsText = QStringLiteral("Fehlende Optionen: %1");
const QString companyNotANumberText =
    QStringLiteral("--company erwartet die Nummer des Mandanten (CompCompId, eine ganze Zahl), "
                   "nicht \"%1\".");
const QString notTogetherText = QStringLiteral("Die Optionen %1 und %2 passen nicht zusammen.");
const QString unreadableText = QStringLiteral("Die Befehlszeile ist nicht zu lesen.");
const QString companyNameAloneText =
    QStringLiteral("--company-name gilt nur mit --create-database.");
const QString maxSetAsideAloneText =
    QStringLiteral("--max-set-aside gilt nur mit --set-aside oder --dry-run.");
const QString maxSetAsideNotANumberText =
    QStringLiteral("--max-set-aside erwartet eine ganze Zahl ab 0, nicht \"%1\".");

QString spelled(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// "-h, --help" or "--company ID"
QString spelled(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names.append(spelled(name));
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += u' ' + option.valueName();
    return text;
}

// The usage in German whatever the system's language: Qt's own would follow the translation
// that is installed, or speak English without one.
QString usageText(const QList<QCommandLineOption>& options)
{
    QStringList lines{
        QStringLiteral("Aufruf: %1 --company ID --addresses DATEI --vehicles DATEI "
                       "[--work-dir ORDNER] [--dry-run] [--set-aside [--max-set-aside N]] "
                       "[--windows-1252]")
            .arg(programName),
        QStringLiteral("        %1 --undo --company ID [--work-dir ORDNER] [--dry-run]")
            .arg(programName),
        QStringLiteral("        %1 --store-connect-string").arg(programName),
        QStringLiteral("        %1 --show-connection").arg(programName),
        QStringLiteral("        %1 --list-companies").arg(programName),
        QStringLiteral("        %1 --check [--company ID]").arg(programName),
        QStringLiteral("        %1 --create-database DATEI --company ID [--company-name TEXT]")
            .arg(programName),
        QString(),
        QStringLiteral("Importiert DebiAddr und DebiFzg in die Orb-Datenbank, wie das "
                       "Programmfenster es tut."),
        QString(),
        QStringLiteral("Optionen:"),
    };
    qsizetype width = 0;
    for (const QCommandLineOption& option : options)
        width = std::max(width, spelled(option).size());
    for (const QCommandLineOption& option : options)
        lines.append(QStringLiteral("  ") + spelled(option).leftJustified(width + 2) +
                     option.description());
    const auto file = [](const char* name, const QString& text) {
        return QStringLiteral("  ") + QString::fromLatin1(name).leftJustified(14) + text;
    };
    lines << QString()
          << QStringLiteral("Dateien, die das Programm schreibt, im Arbeitsordner (--work-dir, "
                            "sonst im Programmordner):")
          << file(RunLog::fileName, QStringLiteral("das Protokoll des Laufs"))
          << file(ConversionRun::deferralFileName,
                  QStringLiteral("die Adresszeilen, die der zweite Durchgang neu verschlüsselt"))
          << file(RunRecord::reportsFolderName,
                  QStringLiteral("je Lauf ein Ordner, Beginn und Art im Namen, mit seinen "
                                 "Berichten, seinem Protokoll und %1; kein späterer Lauf "
                                 "ändert ihn")
                      .arg(QLatin1String(RunRecord::summaryFileName)))
          << file(RejectFile::fileName,
                  QStringLiteral("übersprungene Zeilen, Zeilen mit doppeltem Schlüssel und "
                                 "ausgelassene fehlerhafte Zeilen: Datei, Zeilennummer, Grund, "
                                 "die Zeile"))
          << file(MigrationReport::fileName,
                  QStringLiteral("jede Zeile mit ihrem Ergebnis, für die Tabellenkalkulation"))
          << file(UndoReport::fileName,
                  QStringLiteral("mit --undo: jede Adresse und jedes Fahrzeug, entfernt oder "
                                 "behalten mit dem Grund"))
          << file("", QStringLiteral("die drei im Ordner des Laufs, hier als Kopie des letzten "
                                     "Laufs"))
          << file(ErrorReporter::fileName, QStringLiteral("jeder Fehlerbericht"))
          << QStringLiteral("und mit --store-connect-string den Connectstring:")
          << QStringLiteral("  ") + settingsPlace() << QString() << QStringLiteral("Exit-Status:")
          << QStringLiteral("    0  importiert")
          << QStringLiteral(
                 "    1  die Eingabeprüfung oder die Suche nach dem Mitarbeiter hat den Lauf "
                 "verhindert")
          << QStringLiteral("    2  ein Fehler hat den Lauf beendet (siehe Fehlerbericht)")
          << QStringLiteral("    3  der Start ist gescheitert: kein Connectstring, keine "
                            "Verbindung, keine Orb-Datenbank, ein Mandant, den es dort nicht "
                            "gibt, falsche Befehlszeile")
          << QStringLiteral("    4  importiert, fehlerhafte Zeilen ausgelassen (--set-aside); "
                            "beim Probelauf: fehlerhafte Zeilen gefunden")
          << QStringLiteral(
                 "  130  mit Strg+C (oder SIGTERM) abgebrochen, sobald der Block in "
                 "Arbeit fertig war; ein neuer Lauf mit denselben Dateien schließt ab. Ein "
                 "zweites Strg+C beendet sofort.")
          << QStringLiteral("  mit --check: 0 bereit, 3 nicht bereit (die Befunde mit \"Fehler\" "
                            "sagen, was zu tun ist)");
    return lines.join(u'\n');
}

// Why the parser refused the command line, in the program's own words.
QString parseError(const QCommandLineParser& parser, const QStringList& arguments,
                   const QList<QCommandLineOption>& options)
{
    if (!parser.unknownOptionNames().isEmpty())
        return unknownOptionText.arg(spelled(parser.unknownOptionNames().first()));
    const auto optionNamed = [&options](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption& option : options) {
            if (option.names().contains(name))
                return &option;
        }
        return nullptr;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(u'-'))
            continue;
        const QString body = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = body.indexOf(u'=');
        const QCommandLineOption* option = optionNamed(equals < 0 ? body : body.left(equals));
        if (!option)
            continue;
        if (option->valueName().isEmpty() && equals >= 0)
            return unexpectedValueText.arg(spelled(body.left(equals)));
        if (!option->valueName().isEmpty() && equals < 0 && i + 1 == arguments.size())
            return missingValueText.arg(argument);
    }
    return unreadableText;
}

// The options the converter knows, declared once.
struct Declared {
    QCommandLineOption company{QStringLiteral("company"),
                               QStringLiteral("ID des Mandanten, für den importiert wird."),
                               QStringLiteral("ID")};
    QCommandLineOption addresses{QStringLiteral("addresses"), QStringLiteral("Pfad zu DebiAddr."),
                                 QStringLiteral("DATEI")};
    QCommandLineOption vehicles{QStringLiteral("vehicles"), QStringLiteral("Pfad zu DebiFzg."),
                                QStringLiteral("DATEI")};
    QCommandLineOption workDir{
        QStringLiteral("work-dir"),
        QStringLiteral("Arbeitsordner für die Dateien unten (sonst der Programmordner)."),
        QStringLiteral("ORDNER")};
    QCommandLineOption dryRun{
        QStringLiteral("dry-run"),
        QStringLiteral("Probelauf: alles wie sonst, am Ende zurückgenommen; nichts wird "
                       "gespeichert.")};
    QCommandLineOption setAside{
        QStringLiteral("set-aside"),
        QStringLiteral("Fehlerhafte Zeilen (ein Wert, den die Orb-Datenbank nicht aufnimmt, eine "
                       "DebiAddr-Zeile mit zu wenigen Feldern) auslassen und weiter "
                       "konvertieren; sonst endet der Lauf an der ersten.")};
    QCommandLineOption maxSetAside{
        QStringLiteral("max-set-aside"),
        QStringLiteral("Mit --set-aside oder --dry-run: der Lauf endet, sobald mehr als N "
                       "Zeilen ausgelassen wären."),
        QStringLiteral("N")};
    QCommandLineOption windows1252{
        QStringLiteral("windows-1252"),
        QStringLiteral("Dateien als Windows-1252 lesen, auch wenn sie wie UTF-8 aussehen.")};
    QCommandLineOption undo{
        QStringLiteral("undo"),
        QStringLiteral("Nimmt zurück, was frühere Läufe für den Mandanten importiert haben, "
                       "soweit es seitdem niemand geändert hat oder braucht.")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Zeigt diese Hilfe.")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Zeigt die Version.")};
    QCommandLineOption store{
        QStringLiteral("store-connect-string"),
        QStringLiteral("Liest den Connectstring von der Standardeingabe (am Terminal verdeckt) "
                       "und speichert ihn.")};
    QCommandLineOption show{
        QStringLiteral("show-connection"),
        QStringLiteral("Zeigt Server und Datenbank des gespeicherten Connectstrings und prüft, "
                       "ob er eine Orb-Datenbank erreicht.")};
    QCommandLineOption listCompanies{
        QStringLiteral("list-companies"),
        QStringLiteral("Zeigt die Mandanten der Orb-Datenbank: ID, Bezeichnung, ob sie einen "
                       "aktiven Mitarbeiter haben.")};
    QCommandLineOption check{
        QStringLiteral("check"),
        QStringLiteral("Prüft vor dem ersten Lauf, ob die Orb-Datenbank die Konvertierung "
                       "nimmt, und ändert nichts: Server, Anweisungsformen, Vergleich, Tabellen, "
                       "Rechte, frühere Importe, den Mandanten aus --company und eine "
                       "Schreibprobe, die zurückgenommen wird.")};
    QCommandLineOption create{
        QStringLiteral("create-database"),
        QStringLiteral("Legt eine neue eingebettete Orb-Datenbank zum Ausprobieren an, mit dem "
                       "Mandanten aus --company und einem aktiven Mitarbeiter; gibt ihren "
                       "Connectstring aus. Eine vorhandene Datei bleibt, wie sie ist."),
        QStringLiteral("DATEI")};
    QCommandLineOption companyName{
        QStringLiteral("company-name"),
        QStringLiteral("Mit --create-database: die Bezeichnung des Mandanten "
                       "(sonst \"Mandant ID\")."),
        QStringLiteral("TEXT")};

    // In the order the usage lists them.
    QList<QCommandLineOption> all() const
    {
        return {company,  addresses,   vehicles,    workDir, windows1252, dryRun,
                setAside, maxSetAside, undo,        store,   show,        listCompanies,
                check,    create,      companyName, help,    version};
    }
};

BatchOptions invalid(BatchOptions options, const QString& error, bool usageShown = true)
{
    options.action = BatchOptions::Action::Invalid;
    options.error = error;
    options.usageShown = usageShown;
    return options;
}

QString notTogether(const QCommandLineOption& one, const QCommandLineOption& other)
{
    return notTogetherText.arg(spelled(one.names().first()), spelled(other.names().first()));
}

// "Fehlende Option: --vehicles", or empty when every required option is given.
QString missingText(const Declared& declared,
                    const std::function<bool(const QCommandLineOption&)>& isSet)
{
    QStringList missing;
    for (const QCommandLineOption* option :
         {&declared.company, &declared.addresses, &declared.vehicles}) {
        if (!isSet(*option))
            missing.append(spelled(option->names().first()));
    }
    if (missing.isEmpty())
        return QString();
    return (missing.size() == 1 ? missingOptionText : missingOptionsText)
        .arg(missing.join(QStringLiteral(", ")));
}

// The option beside a command that stands alone which it refuses, or empty when nothing was
// given but the options it takes: with each other or with a conversion's options, one of
// them would be ignored without a word.
QString notAlone(const QCommandLineParser& parser, const QCommandLineOption& command,
                 const QList<const QCommandLineOption*>& taken = {})
{
    for (const QString& given : parser.optionNames()) {
        const bool takes =
            command.names().contains(given) ||
            std::any_of(taken.cbegin(), taken.cend(), [&given](const QCommandLineOption* option) {
                return option->names().contains(given);
            });
        if (!takes)
            return notTogetherText.arg(spelled(command.names().first()), spelled(given));
    }
    return QString();
}

// A command without an input check: a company that is no number is a slip of the command line.
BatchOptions withCompanyId(BatchOptions options, const QCommandLineParser& parser,
                           const Declared& declared)
{
    if (!parser.isSet(declared.company))
        return invalid(options, missingOptionText.arg(spelled(declared.company.names().first())));
    const QString company = parser.value(declared.company);
    const std::optional<qint32> id = convertKey(company);
    if (!id)
        return invalid(options, companyNotANumberText.arg(company), false);
    options.company = company;
    options.companyId = id;
    return options;
}

// The setting commands and the list of companies stand alone.
BatchOptions standaloneCommand(BatchOptions options, const QCommandLineParser& parser,
                               const QCommandLineOption& command, BatchOptions::Action action)
{
    if (const QString error = notAlone(parser, command); !error.isEmpty())
        return invalid(options, error);
    options.action = action;
    return options;
}

BatchOptions databaseCommand(BatchOptions options, const QCommandLineParser& parser,
                             const Declared& declared)
{
    if (const QString error =
            notAlone(parser, declared.create, {&declared.company, &declared.companyName});
        !error.isEmpty())
        return invalid(options, error);
    options = withCompanyId(options, parser, declared);
    if (options.action == BatchOptions::Action::Invalid)
        return options;
    options.action = BatchOptions::Action::CreateDatabase;
    options.databaseFile = parser.value(declared.create);
    if (parser.isSet(declared.companyName))
        options.companyName = parser.value(declared.companyName);
    return options;
}

// The check stands alone but for the company it may be given.
BatchOptions checkCommand(BatchOptions options, const QCommandLineParser& parser,
                          const Declared& declared)
{
    if (const QString error = notAlone(parser, declared.check, {&declared.company});
        !error.isEmpty())
        return invalid(options, error);
    if (parser.isSet(declared.company)) {
        options = withCompanyId(options, parser, declared);
        if (options.action == BatchOptions::Action::Invalid)
            return options;
    }
    options.action = BatchOptions::Action::Check;
    return options;
}

BatchOptions undoCommand(BatchOptions options, const QCommandLineParser& parser,
                         const Declared& declared)
{
    for (const QCommandLineOption* other :
         {&declared.addresses, &declared.vehicles, &declared.windows1252, &declared.setAside,
          &declared.maxSetAside}) {
        if (parser.isSet(*other))
            return invalid(options, notTogether(declared.undo, *other));
    }
    options = withCompanyId(options, parser, declared);
    if (options.action == BatchOptions::Action::Invalid)
        return options;
    options.action = BatchOptions::Action::Undo;
    options.workDir = parser.value(declared.workDir);
    options.dryRun = parser.isSet(declared.dryRun);
    return options;
}

// --set-aside and its limit.
BatchOptions withBadLineChoice(BatchOptions options, const QCommandLineParser& parser,
                               const Declared& declared)
{
    options.setAside = parser.isSet(declared.setAside);
    if (!parser.isSet(declared.maxSetAside))
        return options;
    if (!options.setAside && !options.dryRun)
        return invalid(options, maxSetAsideAloneText, false);
    const QString value = parser.value(declared.maxSetAside);
    bool ok = false;
    const qint64 most = value.trimmed().toLongLong(&ok);
    if (!ok || most < 0)
        return invalid(options, maxSetAsideNotANumberText.arg(value), false);
    options.maxSetAside = most;
    return options;
}

BatchOptions conversion(BatchOptions options, const QCommandLineParser& parser,
                        const Declared& declared)
{
    const QString missing = missingText(
        declared, [&parser](const QCommandLineOption& option) { return parser.isSet(option); });
    if (!missing.isEmpty())
        return invalid(options, missing);
    options.company = parser.value(declared.company);
    // A company that is no number is a slip of the command line, not a failure of the run.
    // An empty one is left to the input check, which says what is missing.
    options.companyId = convertKey(options.company);
    if (!options.company.isEmpty() && !options.companyId)
        return invalid(options, companyNotANumberText.arg(options.company), false);
    options.addresses = parser.value(declared.addresses);
    options.vehicles = parser.value(declared.vehicles);
    options.workDir = parser.value(declared.workDir);
    options.dryRun = parser.isSet(declared.dryRun);
    options.takeAsWindows1252 = parser.isSet(declared.windows1252);
    return withBadLineChoice(options, parser, declared);
}

// What the command line asks for, once the parser has read it.
BatchOptions chosenAction(BatchOptions options, const QCommandLineParser& parser,
                          const Declared& declared)
{
    if (parser.isSet(declared.help)) {
        options.action = BatchOptions::Action::Help;
        return options;
    }
    using Action = BatchOptions::Action;
    if (parser.isSet(declared.store))
        return standaloneCommand(options, parser, declared.store, Action::StoreConnectString);
    if (parser.isSet(declared.show))
        return standaloneCommand(options, parser, declared.show, Action::ShowConnection);
    if (parser.isSet(declared.listCompanies))
        return standaloneCommand(options, parser, declared.listCompanies, Action::ListCompanies);
    if (parser.isSet(declared.check))
        return checkCommand(options, parser, declared);
    if (parser.isSet(declared.create))
        return databaseCommand(options, parser, declared);
    if (parser.isSet(declared.companyName))
        return invalid(options, companyNameAloneText);
    if (parser.isSet(declared.version)) {
        options.action = BatchOptions::Action::Version;
        return options;
    }
    if (parser.isSet(declared.undo))
        return undoCommand(options, parser, declared);
    return conversion(options, parser, declared);
}

} // namespace

BatchOptions BatchOptions::parse(const QStringList& arguments)
{
    const Declared declared;
    const QList<QCommandLineOption> all = declared.all();
    QCommandLineParser parser;
    parser.addOptions(all);

    BatchOptions options;
    options.helpText = usageText(all);
    // No arguments at all: what is missing, then the usage says what to give.
    if (arguments.size() <= 1)
        return invalid(options,
                       missingText(declared, [](const QCommandLineOption&) { return false; }));
    if (!parser.parse(arguments))
        return invalid(options, parseError(parser, arguments, all));
    if (!parser.positionalArguments().isEmpty())
        return invalid(options, unexpectedArgumentText + parser.positionalArguments().first());
    return chosenAction(options, parser, declared);
}

} // namespace morv
