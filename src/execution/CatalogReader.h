#pragma once

#include "execution/SchemaCatalog.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace cvls {

class Connection;

// How to open the catalog's own connection: the same way the window's
// connection was opened. The password is used for that open only and then
// wiped; nothing keeps it.
struct CatalogLogin
{
    bool byName = false; // a data source name (OpenDataSource), else a connection string
    QString source;      // the name or the string
    QString userId;
    QString password;
    int loginTimeout = 0;
};

// Reads the catalog of the open database on a worker thread, over a
// connection of its own, so that neither the window nor a run ever waits
// for it, and a run's statements and the catalog calls never share a
// connection (not every driver allows that). What it has read is kept here,
// on the thread of this object, for the schema panel and name completion:
// they show what is there and are told when more arrives.
class CatalogReader : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Loading, Ready, Failed };

    explicit CatalogReader(QObject *parent = nullptr);
    // Waits for the call the worker is in, then closes its connection.
    ~CatalogReader() override;

    // Opens the catalog connection and lists the objects, then, once they are
    // shown, reads every column for completion in parts of about
    // tablesPerRead tables. Forgets whatever was read before.
    void open(CatalogLogin login);
    // Forgets everything; the worker closes its connection.
    void close();
    // Lists the objects again (and their columns when asked for).
    void refresh();
    // Reads the columns and key of object unless they are known already;
    // columnsChanged tells when they are.
    void loadColumns(const SchemaObject &object);

    State state() const noexcept { return mState; }
    QString error() const { return mError; }
    const QList<SchemaObject> &objects() const noexcept { return mObjects; }
    // Null when not read yet.
    const QList<SchemaColumn> *columns(const QString &objectKey) const;
    bool hasKeys(const QString &objectKey) const { return mKeysRead.contains(objectKey); }
    QString identifierQuote() const { return mQuote; }
    QString dbmsName() const { return mDbms; }
    // Every table, view and column name read so far, each once, sorted
    // case-insensitively; rebuilt on demand after a change.
    const QStringList &names() const;
    void setTablesPerRead(int tables) { mTablesPerRead = tables; }

    // Runs fn on this object's thread after what was posted before it.
    // Callable from the worker.
    void post(std::function<void()> fn);
    Q_INVOKABLE void runPosted();

Q_SIGNALS:
    void stateChanged();
    void objectsChanged();
    // objectKey empty: the columns of many tables at once.
    void columnsChanged(const QString &objectKey);

private:
    using Job = std::function<void(Connection &)>;
    void enqueue(Job job, bool first = false);
    void work();
    void queueListing();
    struct ColumnRead;
    void queueColumnRead(quint64 generation, std::shared_ptr<ColumnRead> read);
    void setColumns(const ColumnListing &listing, bool withKeys);

    // Worker side.
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Job> mJobs;
    bool mStopping = false;
    std::unique_ptr<Connection> mConnection; // used by the worker alone
    std::mutex mPostedMutex;
    std::deque<std::function<void()>> mPosted;

    // Results of an earlier generation are dropped; the worker reads it to
    // give up a column read that nobody waits for any more.
    std::atomic<quint64> mGeneration = 0;

    // This object's thread.
    int mTablesPerRead = 2000;
    State mState = State::Closed;
    QString mError;
    QList<SchemaObject> mObjects;
    QHash<QString, QList<SchemaColumn>> mColumns;
    QSet<QString> mKeysRead;
    QSet<QString> mAsked;
    QString mQuote;
    QString mDbms;
    mutable QStringList mNames;
    mutable bool mNamesStale = true;
};

} // namespace cvls
