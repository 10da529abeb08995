#include "PostgresBackend.h"

#include "DbConnection.h"
#include "Failure.h"
#include "ServerConversionLock.h"

namespace morv {

namespace {
// As many as the connection keeps prepared statements.
constexpr qsizetype mostTextsKept = 128;
} // namespace

QString PostgresBackend::rewrite(const QString& sql)
{
    return topAsLimit(withoutBrackets(sql));
}

QString PostgresBackend::inDialect(const QString& sql)
{
    // Every name in brackets is rewritten, which means reading the whole text: a set's
    // statements come again and again, the longest with thousands of placeholders.
    const auto known = texts_.constFind(sql);
    if (known != texts_.constEnd())
        return known.value();
    if (texts_.size() >= mostTextsKept)
        texts_.clear();
    return texts_.insert(sql, rewrite(sql)).value();
}

int PostgresBackend::parameterLimit() const
{
    // psqlODBC 13 loses its place in the protocol once a statement's parameter description
    // outgrows 32 KB, at 8,190 parameters.
    return 4000;
}

QString PostgresBackend::withinOneSecond(const QString& a, const QString& b) const
{
    return QStringLiteral("%1 BETWEEN %2 - INTERVAL '1 second' AND %2 + INTERVAL '1 second'")
        .arg(a, b);
}

QString PostgresBackend::lockWaitSetting(int ms) const
{
    return QStringLiteral("SET lock_timeout = %1").arg(ms);
}

QString PostgresBackend::unstorableText(const QString& text) const
{
    // PostgreSQL holds no NUL in a text, and its ODBC driver would cut the text there without a
    // word: such a text is refused, never stored or compared cut short.
    if (text.contains(QChar(0)))
        return QStringLiteral(
            "Ein Text mit einem NUL-Zeichen kann in PostgreSQL nicht gespeichert werden");
    return QString();
}

void PostgresBackend::releaseSavepoint(DbConnection& connection, const QString& name)
{
    // The release travels with the next unit's savepoint, or is left to the commit, which
    // releases every savepoint: a round trip saved per unit. Whatever else comes first sends it
    // ahead of itself.
    deferControl(connection, QStringLiteral("RELEASE SAVEPOINT ") + name);
}

QStringList PostgresBackend::tableLocks(const QStringList& tables) const
{
    // Other writers wait for the end of the batch; readers go on.
    return {QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE")
                .arg(tables.join(QStringLiteral(", ")))};
}

std::optional<ApplicationLock> PostgresBackend::applicationLock() const
{
    // An advisory lock, by its number.
    return ApplicationLock{
        QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(?) THEN 1 ELSE 0 END"),
        QStringLiteral("SELECT pg_advisory_unlock(?)"),
        QVariant(ServerConversionLock::advisoryKey)};
}

void PostgresBackend::tidyUpAfterCommit(DbConnection& connection,
                                        const QStringList& written) noexcept
{
    refreshStatistics(connection, written);
    // PostgreSQL plans a prepared statement once for all values after its first few runs, with
    // what it knows of the tables then: a table that was nearly empty is read whole for every
    // lookup ever after, which grows with the table. After a batch the tables have grown; the
    // statements are planned anew.
    runHousekeeping(connection, QStringLiteral("DISCARD PLANS"));
}

void PostgresBackend::refreshStatistics(DbConnection& connection,
                                        const QStringList& written) noexcept
{
    // PostgreSQL plans with what its last ANALYZE saw of a table: one it never saw is read
    // whole for every lookup of a set, so that a run's lookups grow with the tables it fills
    // (SQL Server updates its statistics itself as a table grows). What it learns from a table's
    // first rows (a key unique, a company the same in every row) holds as the table grows, and
    // an ANALYZE of a large table costs about a second: a table is analysed after the 1st, 4th,
    // 16th ... transaction of this connection that wrote it, each time the run has about
    // quadrupled its rows; one that stands locked is left for the next time.
    try {
        QStringList due;
        for (const QString& table : written) {
            const int count = ++writingTransactions_[table.toCaseFolded()];
            const bool powerOfFour = (count & (count - 1)) == 0 && (count & 0x55555555) != 0;
            if (powerOfFour)
                due.append(table);
        }
        if (due.isEmpty())
            return;
        // From a sample of 9,000 rows a table rather than 30,000: the lookups need to know how
        // large a table is and how its keys spread, no fine histograms, and the sample costs
        // about a third. A sample of 3,000 costs a tenth, but underrates how distinct the
        // markers are by a third, close to where the lookups would be planned as scans of the
        // whole table. Set and reset in the same round trip.
        runHousekeeping(connection, QStringLiteral("SET default_statistics_target = 30; ANALYZE "
                                                   "(SKIP_LOCKED) ") +
                                        analysed(connection, due) +
                                        QStringLiteral("; RESET default_statistics_target"));
    } catch (...) {
    }
}

QString PostgresBackend::analysed(DbConnection& connection, const QStringList& tables) noexcept
{
    // Only the columns of a table's indexes, which a lookup can be planned on: a table of Orb's
    // has dozens of columns, and each one's values are sorted for its statistics. Asked once a
    // table; one whose columns cannot be had is analysed whole.
    QStringList unknown;
    QStringList literals;
    for (const QString& table : tables) {
        if (!indexColumns_.contains(table.toCaseFolded())) {
            unknown.append(table.toCaseFolded());
            literals.append(u'\'' + QString(table).replace(u'\'', QLatin1String("''")) + u'\'');
        }
    }
    if (!unknown.isEmpty()) {
        const auto rows = housekeepingRows(
            connection,
            QStringLiteral("SELECT c.relname, quote_ident(a.attname) FROM pg_index i JOIN pg_class "
                           "c ON c.oid = i.indrelid JOIN pg_attribute a ON a.attrelid = c.oid AND "
                           "a.attnum = ANY (i.indkey) WHERE c.oid IN (SELECT to_regclass(n) FROM "
                           "unnest(ARRAY[%1]) AS u (n)) ORDER BY c.relname, a.attnum")
                .arg(literals.join(QStringLiteral(", "))));
        if (rows) {
            for (const QString& table : std::as_const(unknown))
                indexColumns_.insert(table, QStringList());
            for (const QStringList& row : *rows) {
                QStringList& columns = indexColumns_[row.value(0).toCaseFolded()];
                if (!columns.contains(row.value(1)))
                    columns.append(row.value(1));
            }
        }
    }
    QStringList named;
    for (const QString& table : tables) {
        const QStringList columns = indexColumns_.value(table.toCaseFolded());
        named.append(columns.isEmpty() ? table
                                       : table + QStringLiteral(" (") +
                                             columns.join(QStringLiteral(", ")) + u')');
    }
    return named.join(QStringLiteral(", "));
}

void PostgresBackend::classifyFailure(Failure& failure, const QString&,
                                      const QString& sqlState) const
{
    // Every failure leaves the transaction aborted until it is rolled back to a savepoint.
    // 40P01: a deadlock; 55P03: a lock not available.
    failure.setEffect(FailureEffect::TransactionAborted);
    if (sqlState == QLatin1String("40P01") || sqlState == QLatin1String("55P03"))
        failure.setLockConflict(true);
}

} // namespace morv
