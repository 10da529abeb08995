#include "BatchOptions.h"

#include <QCommandLineParser>

namespace morv {

BatchOptions BatchOptions::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Importiert DebiAddr und DebiFzg in die Orb-Datenbank, wie das Programmfenster es tut."));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("ID des Mandanten, für den importiert wird."),
                                     QStringLiteral("ID"));
    const QCommandLineOption addresses(QStringLiteral("addresses"),
                                       QStringLiteral("Pfad zu DebiAddr."), QStringLiteral("FILE"));
    const QCommandLineOption vehicles(QStringLiteral("vehicles"),
                                      QStringLiteral("Pfad zu DebiFzg."), QStringLiteral("FILE"));
    const QCommandLineOption workDir(
        QStringLiteral("work-dir"),
        QStringLiteral("Ordner für LOG.txt, addrtemp und ERRORLOG.txt (sonst der Programmordner)."),
        QStringLiteral("DIR"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zeigt die Version."));
    const QCommandLineOption store(
        QStringLiteral("store-connect-string"),
        QStringLiteral(
            "Liest eine Verbindungszeichenfolge von der Standardeingabe und speichert sie."));
    const QCommandLineOption show(
        QStringLiteral("show-connection"),
        QStringLiteral("Zeigt Server und Datenbank der gespeicherten Verbindung."));
    parser.addOptions({company, addresses, vehicles, workDir, store, show, help, version});

    BatchOptions options;
    options.helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        options.action = Action::Invalid;
        options.error = parser.errorText();
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        options.action = Action::Invalid;
        options.error =
            QStringLiteral("Unerwartetes Argument: ") + parser.positionalArguments().first();
        return options;
    }
    if (parser.isSet(help)) {
        options.action = Action::Help;
        return options;
    }
    if (parser.isSet(store)) {
        options.action = Action::StoreConnectString;
        return options;
    }
    if (parser.isSet(show)) {
        options.action = Action::ShowConnection;
        return options;
    }
    if (parser.isSet(version)) {
        options.action = Action::Version;
        return options;
    }
    options.company = parser.value(company);
    options.addresses = parser.value(addresses);
    options.vehicles = parser.value(vehicles);
    options.workDir = parser.value(workDir);
    return options;
}

} // namespace morv
