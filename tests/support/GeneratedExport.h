#pragma once

#include "TestDatabase.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace morv::test {

// Export files written by the benchmark's generator (bench/GenerateExports.cpp): names and
// towns with DOS umlauts, keys in scrambled order, some with leading zeros, 2 % of them held
// by Orb addresses entered by hand, second contact persons, vehicles without owner and
// vehicles listed twice.
struct GeneratedExport {
    GeneratedExport(int addresses, int vehicles, int seed)
    {
        QTemporaryDir dir;
        QProcess generator;
        generator.start(QStringLiteral(MORV_BINARY_DIR "/bench/morvtoorb-genexport"),
                        {QStringLiteral("--addresses"), QString::number(addresses),
                         QStringLiteral("--vehicles"), QString::number(vehicles),
                         QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--out"),
                         dir.path()});
        if (!generator.waitForFinished(60000) || generator.exitCode() != 0)
            qFatal("morvtoorb-genexport failed: %s", generator.readAllStandardError().constData());
        addressLines = splitLines(readFile(dir.filePath(QStringLiteral("DebiAddr"))));
        vehicleLines = splitLines(readFile(dir.filePath(QStringLiteral("DebiFzg"))));
        static const QRegularExpression keyOfRow(
            QStringLiteral(R"(^INSERT INTO Adress .* VALUES \((\d+),)"));
        const QString sql =
            QString::fromUtf8(readFile(dir.filePath(QStringLiteral("handmade.sql"))));
        for (const QString& line : sql.split(u'\n')) {
            const QRegularExpressionMatch m = keyOfRow.match(line);
            if (!m.hasMatch())
                continue;
            handmade.append(line.trimmed().chopped(1));
            takenKeys.append(m.captured(1).toInt());
        }
    }

    static QList<QByteArray> splitLines(const QByteArray& bytes)
    {
        QList<QByteArray> lines = bytes.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray& line : lines)
            line.chop(1); // the CR
        return lines;
    }

    // Enters the hand-made addresses into an Orb database.
    void addHandmadeRows(const TestDatabase& db) const
    {
        for (const QString& statement : handmade)
            db.exec(statement);
    }

    QList<QByteArray> addressLines;
    QList<QByteArray> vehicleLines;
    // INSERT statements of the hand-made addresses, and the keys they hold.
    QStringList handmade;
    QList<int> takenKeys;
};

} // namespace morv::test
