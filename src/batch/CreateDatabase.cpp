#include "CreateDatabase.h"

#include "ConsoleText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <sqlite3.h>

namespace morv {

namespace {

const QString schemaResource = QStringLiteral(":/morv/schema/orb.sqlite.sql");
const QString staffName = QStringLiteral("Konvertierung");
// CompDescription1 is a varchar(50).
constexpr qsizetype companyNameWidth = 50;

const QString insertCompany =
    QStringLiteral("INSERT INTO Company (CompCompId, CompDescription1) VALUES (?, ?)");
const QString insertStaff = QStringLiteral(
    "INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName) VALUES (?, ?, 1, ?)");

// Closed on every way out.
class Database {
public:
    explicit Database(const QString& path)
    {
        status_ =
            sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Database() { sqlite3_close(handle_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return status_ == SQLITE_OK; }
    sqlite3* handle() const { return handle_; }
    QString lastError() const { return QString::fromUtf8(sqlite3_errmsg(handle_)); }

private:
    sqlite3* handle_ = nullptr;
    int status_ = SQLITE_ERROR;
};

// One statement with its values bound, never written into its text: the company's name is
// whatever the person typed.
bool insertRow(const Database& db, const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &statement, nullptr) !=
        SQLITE_OK)
        return false;
    bool bound = true;
    for (int i = 0; bound && i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        if (value.typeId() == QMetaType::Int) {
            bound = sqlite3_bind_int(statement, i + 1, value.toInt()) == SQLITE_OK;
        } else {
            const QByteArray text = value.toString().toUtf8();
            bound = sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()),
                                      SQLITE_TRANSIENT) == SQLITE_OK;
        }
    }
    const bool done = bound && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
}

bool execute(const Database& db, const QByteArray& script)
{
    return sqlite3_exec(db.handle(), script.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The schema, then the company and its staff member in one transaction. Empty when all went
// well, else why not.
QString fill(const QString& path, qint32 companyId, const QString& companyName)
{
    QFile schema(schemaResource);
    if (!schema.open(QIODevice::ReadOnly))
        return QStringLiteral("das Schema fehlt im Programm");
    const Database db(path);
    if (!db.isOpen())
        return db.lastError();
    if (!execute(db, schema.readAll()) || !execute(db, "BEGIN") ||
        !insertRow(db, insertCompany, {companyId, companyName}) ||
        !insertRow(db, insertStaff, {trialStaffId, companyId, staffName}) || !execute(db, "COMMIT"))
        return db.lastError();
    return QString();
}

void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// What keeps the file from being made, or empty.
QString refusal(const QString& path, const QString& companyName)
{
    const QString shown = QDir::toNativeSeparators(path);
    // The connect string ends its Database entry at the first ";".
    if (path.contains(u';'))
        return QStringLiteral("Ein Dateiname mit \";\" passt in keinen Connectstring: %1")
            .arg(shown);
    if (QFileInfo::exists(path))
        return QStringLiteral("Die Datei %1 gibt es schon; --create-database legt nur eine neue "
                              "Datenbank an und lässt eine vorhandene, wie sie ist.")
            .arg(shown);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Den Ordner %1 gibt es nicht.").arg(QDir::toNativeSeparators(folder));
    if (companyName.size() > companyNameWidth)
        return QStringLiteral("Die Bezeichnung des Mandanten hat höchstens %1 Zeichen.")
            .arg(companyNameWidth);
    return QString();
}

} // namespace

QString defaultCompanyName(qint32 companyId)
{
    return QStringLiteral("Mandant %1").arg(companyId);
}

int createDatabase(const QString& file, qint32 companyId, const QString& companyName,
                   std::FILE* out, std::FILE* err)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(path);
    const QString name = companyName.isNull() ? defaultCompanyName(companyId) : companyName;
    if (const QString why = refusal(path, name); !why.isEmpty()) {
        printLine(err, why);
        return 3;
    }
    // Made here, and only if it is not there: between the look above and now another program
    // may have made it, and that file stays as it is.
    QFile created(path);
    if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        printLine(err, QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2")
                           .arg(shown, created.errorString()));
        return 3;
    }
    created.close();
    if (const QString why = fill(path, companyId, name); !why.isEmpty()) {
        removeDatabaseFiles(path);
        printLine(
            err,
            QStringLiteral("Die Datenbank %1 konnte nicht angelegt werden: %2").arg(shown, why));
        return 3;
    }
    printLine(err, QStringLiteral("Orb-Datenbank angelegt: %1").arg(shown));
    printLine(err, QStringLiteral("Mandant %1 \"%2\" mit dem aktiven Mitarbeiter %3 \"%4\".")
                       .arg(companyId)
                       .arg(name)
                       .arg(trialStaffId)
                       .arg(staffName));
    printLine(err, QStringLiteral("Ihr Connectstring, zu speichern mit morvtoorb-batch "
                                  "--store-connect-string:"));
    printLine(out, QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(shown));
    return 0;
}

} // namespace morv
