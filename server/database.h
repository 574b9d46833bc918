#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <mutex>

// Where the service keeps its state: a SQLite file (default) or a PostgreSQL database shared
// by several instances. Written as "postgresql://user[:password]@host[:port]/dbname", or a file
// path (optionally "sqlite:" in front).
struct DatabaseUrl
{
    bool postgres = false;
    QString path;      // SQLite file
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString name;
};

bool parseDatabaseUrl(const QString &text, DatabaseUrl *out, QString *error);

// One Qt SQL connection per thread (Qt SQL connections may not cross threads); each worker
// opens its own on first use. All statements are prepared with positional placeholders, and
// the same SQL runs on both engines.
class Database
{
public:
    explicit Database(DatabaseUrl url);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Creates the SQLite file readable by its owner only, opens this thread's connection and
    // applies the schema versions that are missing, in order.
    bool open(QString *error);
    bool isPostgres() const { return m_url.postgres; }

    // This thread's connection, opened on first use.
    QSqlDatabase connection();

    // Runs one statement. On failure logs the driver's message (never the bound values) and
    // returns a query whose isActive() is false.
    QSqlQuery run(const QString &sql, std::initializer_list<QVariant> args = {});

    // A write transaction that takes the write lock at once on SQLite (so two writers wait for
    // each other instead of failing), rolled back unless committed.
    class WriteTransaction
    {
    public:
        explicit WriteTransaction(Database &db);
        ~WriteTransaction();
        bool isOpen() const { return m_open; }
        bool commit();

    private:
        Database &m_db;
        bool m_open = false;
        std::unique_lock<std::recursive_mutex> m_writeLock;
    };

private:
    bool migrate(QString *error);
    // Schema statements and locks, which PostgreSQL does not prepare; only fixed text, never input.
    QSqlQuery runFixed(const QString &sql);
    QString connectionName() const;

    // SQLite has one writer at a time. Writers of this process queue here and wake the moment
    // the previous one is done, instead of in SQLite's busy handler, which sleeps in steps of up
    // to 100 ms. Other processes (admin commands) still meet the busy handler.
    std::unique_lock<std::recursive_mutex> lockForWrite(const QString &sql);

    DatabaseUrl m_url;
    quintptr m_key;
    std::recursive_mutex m_writeMutex;
};

// A typed SQL NULL for optional integers.
QVariant sqlNullInt();
