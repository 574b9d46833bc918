/*
 * Turns the --db text into a DatabaseUrl and gives each Database a Qt SQL connection per thread,
 * opened on first use. Connections are named by the Database's key and the thread id and kept in a
 * thread_local map, so they are removed when the thread ends or the Database is destroyed. run
 * prepares and binds statements; on SQLite it serializes writes with a recursive mutex, which
 * WriteTransaction holds from BEGIN IMMEDIATE to COMMIT. open creates the SQLite file with private
 * permissions, then migrate brings the schema up to date in one transaction.
 */
#include "database.h"

#include "schema.h"
#include "servicelog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>

namespace {

// Keys are never reused, so a stale entry in another thread's map cannot match a new Database.
std::atomic<quintptr> g_nextKey{1};

// Removes this thread's connections when the thread ends.
struct ThreadConnections
{
    std::map<quintptr, QString> names;
    ~ThreadConnections()
    {
        for (const auto &entry : names) {
            {
                // The handle lives in its own scope so it is gone before removeDatabase, which
                // expects no copies still in use.
                QSqlDatabase db = QSqlDatabase::database(entry.second, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(entry.second);
        }
    }
};

thread_local ThreadConnections t_connections;

bool createPrivateFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT without O_TRUNC leaves an existing database intact.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot create the database file %1").arg(path);
        return false;
    }
    // A file made by an older run under a looser umask is tightened as well.
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

} // namespace

bool parseDatabaseUrl(const QString &text, DatabaseUrl *out, QString *error)
{
    *out = DatabaseUrl();
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(text);
        if (!url.isValid() || url.path().size() < 2) {
            *error = QStringLiteral("--db: expected postgresql://user@host/dbname");
            return false;
        }
        out->postgres = true;
        out->host = url.host().isEmpty() ? QStringLiteral("localhost") : url.host();
        out->port = url.port(5432);
        out->user = url.userName();
        out->password = url.password();
        out->name = url.path().mid(1);
        return true;
    }
    QString path = text;
    if (path.startsWith(QLatin1String("sqlite://")))
        path = path.mid(9);
    else if (path.startsWith(QLatin1String("sqlite:")))
        path = path.mid(7);
    // Any other scheme is refused rather than taken as a file name.
    if (path.isEmpty() || path.contains(QLatin1String("://"))) {
        *error = QStringLiteral("--db: expected a file path or postgresql://user@host/dbname, got \"%1\"").arg(text);
        return false;
    }
    // A relative path is made absolute against the working directory at parse time.
    out->path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return true;
}

QVariant sqlNullInt()
{
    // A null QVariant typed as qint64, for binding NULL to an integer column.
    return QVariant(QMetaType::fromType<qint64>());
}

Database::Database(DatabaseUrl url)
    : m_url(std::move(url))
    , m_key(g_nextKey++)
{
}

Database::~Database()
{
    // Only the calling thread's connection is removed here; other threads drop theirs when they
    // end.
    auto it = t_connections.names.find(m_key);
    if (it != t_connections.names.end()) {
        const QString name = it->second;
        t_connections.names.erase(it);
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QString Database::connectionName() const
{
    return QStringLiteral("vtx-cloud-%1-%2").arg(m_key).arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QSqlDatabase Database::connection()
{
    auto it = t_connections.names.find(m_key);
    if (it != t_connections.names.end())
        return QSqlDatabase::database(it->second, false);

    const QString name = connectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(m_url.postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    // The name is registered before opening, so even a connection that fails to open is removed
    // later.
    t_connections.names[m_key] = name;
    if (m_url.postgres) {
        db.setHostName(m_url.host);
        db.setPort(m_url.port);
        db.setUserName(m_url.user);
        db.setPassword(m_url.password);
        db.setDatabaseName(m_url.name);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        db.setDatabaseName(m_url.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    // A failed open still returns the handle; callers check isOpen.
    if (!db.open()) {
        qCWarning(lcCloud) << "database: cannot open:" << db.lastError().text();
        return db;
    }
    QSqlQuery q(db);
    if (m_url.postgres) {
        q.exec(QStringLiteral("SET TIME ZONE 'UTC'"));
    } else {
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return db;
}

std::unique_lock<std::recursive_mutex> Database::lockForWrite(const QString &sql)
{
    // PostgreSQL handles concurrent writers itself; only SQLite writes are serialized here.
    if (m_url.postgres)
        return {};
    const QStringView head = QStringView(sql).trimmed().left(6);
    // Only statements whose first word is INSERT, UPDATE or DELETE take the lock.
    const bool writes = head.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0
        || head.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0
        || head.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0;
    if (!writes)
        return {};
    // Recursive, so a write inside a WriteTransaction on the same thread does not deadlock.
    return std::unique_lock<std::recursive_mutex>(m_writeMutex);
}

QSqlQuery Database::run(const QString &sql, std::initializer_list<QVariant> args)
{
    const std::unique_lock<std::recursive_mutex> writeLock = lockForWrite(sql);
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // SQLite commits a statement with RETURNING only once all its rows are read; they are read
    // here, while the write lock is held, and handed out from Qt's row cache.
    const bool readOut = writeLock.owns_lock() && sql.contains(QLatin1String("RETURNING"));
    // Random access makes Qt keep the rows it reads, so the loop below can drain them and the
    // caller still sees them all.
    q.setForwardOnly(!readOut);
    if (!db.isOpen()) {
        return q;
    }
    if (!q.prepare(sql)) {
        qCWarning(lcCloud) << "database: prepare failed:" << q.lastError().text();
        return q;
    }
    for (const QVariant &arg : args) {
        // Qt binds a null QString as SQL NULL; a missing text is stored as an empty one.
        if (arg.typeId() == QMetaType::QString && arg.toString().isNull())
            q.addBindValue(QStringLiteral(""));
        else
            q.addBindValue(arg);
    }
    if (!q.exec()) {
        // A failure is only logged; callers see it through isActive or lastError on the returned
        // query.
        qCDebug(lcCloud) << "database: statement failed:" << q.lastError().text();
    } else if (readOut) {
        while (q.next()) {
        }
        // Rewinds so that the caller's first next() yields the first row.
        q.seek(QSql::BeforeFirstRow);
    }
    return q;
}

// Takes no write lock; inside migrate the transaction already holds it.
QSqlQuery Database::runFixed(const QString &sql)
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        qCWarning(lcCloud) << "database: statement failed:" << q.lastError().text();
    return q;
}

bool Database::open(QString *error)
{
    // The file is created first with 0600, so the driver never creates it with default
    // permissions.
    if (!m_url.postgres && !createPrivateFile(m_url.path, error))
        return false;
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        *error = QStringLiteral("cannot open the database: %1").arg(db.lastError().text());
        return false;
    }
    return migrate(error);
}

bool Database::migrate(QString *error)
{
    // Created outside the transaction, so there is a table to lock and read.
    if (!runFixed(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")).isActive()) {
        *error = QStringLiteral("cannot create the schema table");
        return false;
    }
    WriteTransaction tx(*this);
    if (!tx.isOpen()) {
        *error = QStringLiteral("cannot start the schema transaction");
        return false;
    }
    // Two instances starting together on one PostgreSQL: the second waits here and then finds
    // the versions already applied.
    if (m_url.postgres)
        runFixed(QStringLiteral("LOCK TABLE schema_version IN EXCLUSIVE MODE"));

    QSqlQuery current = run(QStringLiteral("SELECT MAX(version) FROM schema_version"));
    int version = 0;
    // An empty table gives NULL, which reads as 0.
    if (current.next())
        version = current.value(0).toInt();

    // Entry v holds the statements for version v + 1: a database at 2 with 4 entries gets versions
    // 3 and 4.
    const QStringList versions = schemaVersions(m_url.postgres);
    if (version > versions.size()) {
        *error = QStringLiteral("the database has schema version %1, newer than this service knows (%2)")
                     .arg(version).arg(versions.size());
        return false;
    }
    for (int v = version; v < versions.size(); ++v) {
        // Splitting on ';' means no single statement may contain a semicolon.
        const QStringList statements = versions.at(v).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &statement : statements) {
            if (statement.trimmed().isEmpty())
                continue;
            QSqlQuery q = runFixed(statement.trimmed());
            if (!q.isActive()) {
                *error = QStringLiteral("schema version %1 failed: %2").arg(v + 1).arg(q.lastError().text());
                // Returning before commit leaves tx to roll back every version applied in this
                // run.
                return false;
            }
        }
        run(QStringLiteral("DELETE FROM schema_version"));
        // The table keeps a single row holding the latest version.
        run(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {v + 1});
        qCInfo(lcCloud) << "database: applied schema version" << v + 1;
    }
    if (!tx.commit()) {
        *error = QStringLiteral("cannot commit the schema");
        return false;
    }
    return true;
}

Database::WriteTransaction::WriteTransaction(Database &db)
    : m_db(db)
{
    QSqlDatabase conn = db.connection();
    if (!conn.isOpen())
        return;
    if (db.isPostgres()) {
        m_open = conn.transaction();
    } else {
        // The mutex is taken before BEGIN IMMEDIATE, so other threads wait here instead of on
        // SQLite's busy timeout.
        m_writeLock = std::unique_lock<std::recursive_mutex>(db.m_writeMutex);
        QSqlQuery q(conn);
        m_open = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        // If BEGIN fails, the lock is released, and the destructor does nothing because m_open is
        // false.
        if (!m_open)
            m_writeLock.unlock();
    }
}

Database::WriteTransaction::~WriteTransaction()
{
    // An uncommitted transaction is rolled back when it goes out of scope.
    if (!m_open)
        return;
    QSqlDatabase conn = m_db.connection();
    if (m_db.isPostgres()) {
        conn.rollback();
    } else {
        QSqlQuery q(conn);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    if (m_writeLock.owns_lock())
        m_writeLock.unlock();
}

bool Database::WriteTransaction::commit()
{
    if (!m_open)
        return false;
    // Cleared first, so the destructor never rolls back after a commit attempt.
    m_open = false;
    QSqlDatabase conn = m_db.connection();
    if (m_db.isPostgres())
        return conn.commit();
    QSqlQuery q(conn);
    const bool committed = q.exec(QStringLiteral("COMMIT"));
    // A failed COMMIT is rolled back, and the mutex is released either way.
    if (!committed)
        q.exec(QStringLiteral("ROLLBACK"));
    m_writeLock.unlock();
    return committed;
}
