/*
 * Runs catalog queries on one worker thread and keeps their results for the thread this object
 * lives on. Work travels as closures: a public call queues a job, the worker runs it against its
 * connection, and the job posts a second closure back, which fills the caches and emits the
 * signals. Jobs that report back carry the generation they were made in; close() and refresh()
 * raise that number, so late results are recognised and dropped. open() queues the open and then
 * the listing, whose arrival starts the column parts.
 */
#include "execution/CatalogReader.h"

#include "execution/Connection.h"

#include <QMetaObject>
#include <QTimer>

namespace cvls {

// Progress of one background column read, handed from each part's job to the next. Once the first
// part is queued only the worker touches it, so it needs no lock.
struct CatalogReader::ColumnRead
{
    qsizetype limit = 0;
    QStringList patterns; // the table names until the first part plans them
    // Index of the next pattern to read; -1 until the patterns are planned.
    qsizetype next = -1;
};

CatalogReader::CatalogReader(QObject *parent)
    : QObject(parent), mConnection(std::make_unique<Connection>())
{
    // Started in the body, not the initializer list: mThread is declared before the mutex and
    // queue that work() uses, so they would not exist yet.
    mThread = std::thread([this] { work(); });
}

CatalogReader::~CatalogReader()
{
    ++mGeneration;
    {
        const std::lock_guard lock(mMutex);
        mStopping = true;
        mJobs.clear();
    }
    mWake.notify_all();
    // The connection belongs to the worker until it has ended, so the close has to come after the
    // join.
    mThread.join();
    mConnection->Close();
}

void CatalogReader::enqueue(Job job, bool first)
{
    {
        const std::lock_guard lock(mMutex);
        if (first)
            mJobs.push_front(std::move(job));
        else
            mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void CatalogReader::work()
{
    while (true) {
        Job job;
        {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
            // Tested before the queue is looked at, so a part that a running job queued after the
            // destructor cleared the list is not started.
            if (mStopping)
                return;
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        // Run with the lock released: a driver call may take seconds, and enqueue() on the other
        // thread must not wait for it.
        job(*mConnection);
    }
}

// Adds one closure and one queued runPosted() call for it; both queues keep their order, so
// closures run in the order they were posted.
void CatalogReader::post(std::function<void()> fn)
{
    {
        const std::lock_guard lock(mPostedMutex);
        mPosted.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void CatalogReader::runPosted()
{
    std::function<void()> fn;
    {
        const std::lock_guard lock(mPostedMutex);
        if (mPosted.empty())
            return;
        fn = std::move(mPosted.front());
        mPosted.pop_front();
    }
    // Called outside the lock, so the worker can go on posting and fn may itself post without
    // deadlock.
    fn();
}

void CatalogReader::open(CatalogLogin login)
{
    // Must precede reading the generation below: close() raises it, and it queues the closing of
    // the old connection ahead of the new open.
    close();
    mState = State::Loading;
    const quint64 generation = mGeneration;
    // A std::function needs a copyable closure; through the pointer its copies share one login,
    // which the job can still blank after use.
    auto shared = std::make_shared<CatalogLogin>(std::move(login));
    enqueue([this, generation, shared](Connection &c) {
        c.setLoginTimeout(shared->loginTimeout);
        QString description;
        const bool opened = shared->byName
            ? c.OpenDataSource(shared->source, shared->userId, shared->password, &description)
            : c.Open(shared->source, shared->userId, shared->password, &description);
        shared->password.fill(u' ');
        shared->password.clear();
        // Read here because the connection is the worker's alone; the results cross over as plain
        // strings.
        const QString quote = opened ? c.identifierQuote() : QString();
        const QString dbms = opened ? c.dbmsName() : QString();
        post([this, generation, opened, description, quote, dbms] {
            if (generation != mGeneration)
                return;
            if (!opened) {
                mState = State::Failed;
                mError = description.isEmpty() ? QStringLiteral("The catalog could not be read.") : description;
                Q_EMIT stateChanged();
                return;
            }
            mQuote = quote;
            mDbms = dbms;
        });
    });
    // Queued without waiting for the outcome: after a failed open the listing job finds the
    // connection closed and leaves the state at Failed.
    queueListing();
    Q_EMIT stateChanged();
}

void CatalogReader::close()
{
    ++mGeneration;
    {
        const std::lock_guard lock(mMutex);
        mJobs.clear();
    }
    enqueue([](Connection &c) { c.Close(); });
    // Taken before the reset, so closing a reader that is already closed and empty emits nothing.
    const bool had = mState != State::Closed || !mObjects.isEmpty();
    mState = State::Closed;
    mError.clear();
    mObjects.clear();
    mColumns.clear();
    mKeysRead.clear();
    mAsked.clear();
    mQuote.clear();
    mDbms.clear();
    mNamesStale = true;
    if (had) {
        Q_EMIT objectsChanged();
        Q_EMIT stateChanged();
    }
}

void CatalogReader::refresh()
{
    if (mState == State::Closed)
        return;
    // The queue stays: it may still hold the open. What earlier jobs read
    // is dropped when it arrives.
    ++mGeneration;
    // mObjects is left alone, so the old list stays visible until the new listing replaces it.
    mColumns.clear();
    mKeysRead.clear();
    mAsked.clear();
    mNamesStale = true;
    mState = State::Loading;
    queueListing();
    Q_EMIT stateChanged();
}

void CatalogReader::queueListing()
{
    const quint64 generation = mGeneration;
    enqueue([this, generation](Connection &c) {
        if (c.State() != Connection::adStateOpen) {
            // After a failed open its reason stands; after a lost connection
            // Refresh says so.
            post([this, generation] {
                if (generation != mGeneration || mState != State::Loading)
                    return;
                mState = State::Failed;
                mError = QStringLiteral("The catalog connection is not open.");
                Q_EMIT stateChanged();
            });
            return;
        }
        ObjectListing listing = ReadSchemaObjects(c);
        post([this, generation, listing] {
            if (generation != mGeneration)
                return;
            mState = listing.ok ? State::Ready : State::Failed;
            mError = listing.error;
            mObjects = listing.objects;
            mNamesStale = true;
            Q_EMIT objectsChanged();
            Q_EMIT stateChanged();
            if (!listing.ok)
                return;
            // Every column for completion, once the list has been painted:
            // on a large database it takes seconds the first level must not
            // wait for.
            auto read = std::make_shared<ColumnRead>();
            read->limit = mTablesPerRead;
            for (const SchemaObject &o : mObjects)
                if (o.kind != SchemaObject::Procedure)
                    read->patterns.append(o.name);
            QTimer::singleShot(0, this, [this, generation, read] {
                if (generation == mGeneration)
                    queueColumnRead(generation, read);
            });
        });
    });
}

// One part per job, each queued after the job before it: a table opened in
// the panel goes ahead, and a closing or refresh waits for one part at most.
void CatalogReader::queueColumnRead(quint64 generation, std::shared_ptr<ColumnRead> read)
{
    enqueue([this, generation, read](Connection &c) {
        if (generation != mGeneration || c.State() != Connection::adStateOpen)
            return;
        if (read->next < 0) {
            // Planned in the first job rather than when queued, as the escape character has to be
            // asked of the connection.
            read->patterns = ColumnReadPatterns(read->patterns, read->limit, c.patternEscape());
            read->next = 0;
        }
        ColumnListing listing = ReadAllColumns(c, read->patterns[read->next++]);
        // A failed part ends the chain; columns from earlier parts are kept.
        if (!listing.ok)
            return;
        post([this, generation, listing] {
            if (generation == mGeneration)
                setColumns(listing, false);
        });
        // With three patterns, next is 1, 2 and 3 after the successive parts, so the third queues
        // no more. Queued after the post, so parts also arrive in order.
        if (read->next < read->patterns.size())
            queueColumnRead(generation, read);
    });
}

void CatalogReader::loadColumns(const SchemaObject &object)
{
    const QString key = object.key();
    if (mState == State::Closed || mKeysRead.contains(key) || mAsked.contains(key))
        return;
    // Stops a second request while the first is still under way. Entries stay until close() or
    // refresh() clears them.
    mAsked.insert(key);
    const quint64 generation = mGeneration;
    enqueue(
        [this, generation, object](Connection &c) {
            ColumnListing listing = ReadSchemaColumns(c, object);
            if (!listing.ok) {
                // Shown as a table without columns rather than asked again.
                listing.tables = {{object.key(), {}}};
            }
            post([this, generation, listing] {
                if (generation == mGeneration)
                    setColumns(listing, true);
            });
        },
        true);
}

// Stores a listing and announces it once all its tables are in, so a slot sees the complete state.
// withKeys marks a single object's read, which also overwrites columns the background read stored
// earlier.
void CatalogReader::setColumns(const ColumnListing &listing, bool withKeys)
{
    for (const auto &[key, columns] : listing.tables) {
        // Columns with their key are not replaced by ones without.
        if (!withKeys && mKeysRead.contains(key))
            continue;
        mColumns.insert(key, columns);
        if (withKeys)
            mKeysRead.insert(key);
    }
    mNamesStale = true;
    if (withKeys)
        for (const auto &entry : listing.tables)
            Q_EMIT columnsChanged(entry.first);
    else
        Q_EMIT columnsChanged(QString());
}

// The pointer leads into mColumns: use it at once, as the next change to the hash may invalidate
// it.
const QList<SchemaColumn> *CatalogReader::columns(const QString &objectKey) const
{
    const auto it = mColumns.constFind(objectKey);
    return it == mColumns.cend() ? nullptr : &*it;
}

const QStringList &CatalogReader::names() const
{
    if (!mNamesStale)
        return mNames;
    // The set compares case-sensitively, unlike the sort: ID and id both stay, side by side in no
    // fixed order.
    QSet<QString> seen;
    for (const SchemaObject &o : mObjects)
        if (o.kind != SchemaObject::Procedure)
            seen.insert(o.name);
    for (const QList<SchemaColumn> &columns : mColumns)
        for (const SchemaColumn &c : columns)
            seen.insert(c.name);
    mNames = QStringList(seen.begin(), seen.end());
    std::sort(mNames.begin(), mNames.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    mNamesStale = false;
    return mNames;
}

} // namespace cvls
