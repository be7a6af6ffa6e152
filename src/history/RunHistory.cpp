#include "history/RunHistory.h"

#include "settings/XdgPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <sqlite3.h>
#include <utility>

namespace cvls {

namespace {

// A queue this long is written at once; a shorter one after a short wait, so
// that a fast run writes in few transactions. Short enough that what is left
// when a run ends is written in a few milliseconds.
constexpr size_t kBatch = 1024;
constexpr auto kBatchWait = std::chrono::milliseconds(100);
// A writer that falls this far behind holds the run back rather than the
// memory growing without end.
constexpr size_t kMaxPending = 20000;

const char *const kSchema =
    "CREATE TABLE IF NOT EXISTS statements("
    " id INTEGER PRIMARY KEY,"
    " at INTEGER NOT NULL,"
    " connection TEXT NOT NULL,"
    " script TEXT NOT NULL,"
    " statement TEXT NOT NULL,"
    " outcome INTEGER NOT NULL,"
    " message TEXT NOT NULL,"
    " elapsed_ms INTEGER NOT NULL,"
    " rows_affected INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS statements_at ON statements(at);"
    "CREATE INDEX IF NOT EXISTS statements_connection ON statements(connection);";

// Files from before the text index have user_version 0.
constexpr int kTextIndexVersion = 1;

// A trigram index of the statements, so that a search reads only the rows
// holding every three letters of the text. It keeps no copy of the text
// (that is in statements) and no positions: it only narrows the rows down,
// LIKE still decides. It holds the rows up to statements_text_upto.id; a
// writer adds the newer ones when idle, thousands per statement: indexing row
// by row (a trigger) costs many times more. An older program of ours adds
// rows it leaves out (a search reads them, a writer indexes them later); the
// triggers keep the index right when it deletes.
const char *const kTextIndex =
    "CREATE VIRTUAL TABLE IF NOT EXISTS statements_text USING fts5(statement, content='statements',"
    " content_rowid='id', tokenize='trigram', detail='none');"
    "CREATE TABLE IF NOT EXISTS statements_text_upto(id INTEGER NOT NULL);"
    // From nothing, whatever an earlier attempt left.
    "INSERT INTO statements_text(statements_text) VALUES('delete-all');"
    "DELETE FROM statements_text_upto;"
    "INSERT INTO statements_text_upto VALUES(0);"
    // A new row takes the highest id plus one: the mark never stays above it.
    "CREATE TRIGGER IF NOT EXISTS statements_text_delete AFTER DELETE ON statements"
    " WHEN old.id <= (SELECT id FROM statements_text_upto) BEGIN"
    " INSERT INTO statements_text(statements_text, rowid, statement) VALUES('delete', old.id, old.statement);"
    " UPDATE statements_text_upto SET id = (SELECT ifnull(max(id), 0) FROM statements)"
    "  WHERE id > (SELECT ifnull(max(id), 0) FROM statements);"
    " END;"
    "CREATE TRIGGER IF NOT EXISTS statements_text_update AFTER UPDATE OF statement ON statements"
    " WHEN old.id <= (SELECT id FROM statements_text_upto) BEGIN"
    " INSERT INTO statements_text(statements_text, rowid, statement) VALUES('delete', old.id, old.statement);"
    " INSERT INTO statements_text(rowid, statement) VALUES(new.id, new.statement); END;"
    "PRAGMA user_version = 1;";

// Files from before connections have user_version 1 (or 0).
constexpr int kConnectionIdsVersion = 2;

// Each connection once, and the rows indexed by its id rather than by its
// text: a long text in every index entry cost more than the row. The rows
// keep the text, so an older program of ours still reads and filters them
// (by reading every row); its rows get their id from the trigger. The index
// keeps the old name, so that an older program finds it there and does not
// index the text again.
const char *const kConnectionIds =
    "CREATE TABLE IF NOT EXISTS connections(id INTEGER PRIMARY KEY, connection TEXT NOT NULL UNIQUE);"
    "DROP INDEX IF EXISTS statements_connection;"
    "CREATE INDEX statements_connection ON statements(connection_id);"
    "CREATE TRIGGER IF NOT EXISTS statements_connection_id AFTER INSERT ON statements"
    " WHEN new.connection_id IS NULL BEGIN"
    " INSERT OR IGNORE INTO connections(connection) VALUES(new.connection);"
    " UPDATE statements SET connection_id = (SELECT id FROM connections WHERE connection = new.connection)"
    "  WHERE id = new.id; END;"
    "PRAGMA user_version = 2;";

// Gives rows from before connections their id, a few thousand at a time
// (the same rows twice: one transaction, the same query).
const char *const kFillConnectionIds =
    "INSERT OR IGNORE INTO connections(connection) SELECT connection FROM statements"
    " WHERE id IN (SELECT id FROM statements WHERE connection_id IS NULL LIMIT 4096);"
    "UPDATE statements SET connection_id = (SELECT c.id FROM connections AS c"
    " WHERE c.connection = statements.connection)"
    " WHERE id IN (SELECT id FROM statements WHERE connection_id IS NULL LIMIT 4096);";

bool hasRowsWithoutConnectionId(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    bool some = false;
    if (sqlite3_prepare_v2(db, "SELECT EXISTS(SELECT 1 FROM statements WHERE connection_id IS NULL)", -1, &s,
                           nullptr)
            == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        some = sqlite3_column_int(s, 0) != 0;
    sqlite3_finalize(s);
    return some;
}

// Indexing costs more than writing the row, so a writer indexes only when no
// statement has come for this long: a fast run is never held back by it, and
// a run that ends leaves its rows to the next program (a search reads them).
constexpr auto kIdleBeforeIndexing = std::chrono::milliseconds(500);
// Rows indexed in one transaction: a statement that comes meanwhile waits at
// most this long, and each one leaves the index a piece more to merge.
constexpr int kIndexChunk = 4096;

// A search reads this many of the newest rows before it turns to the index.
constexpr qint64 kReadFirst = 4096;

// Texts shorter than this have no trigram to look up.
constexpr qsizetype kIndexedLength = 3;
// Enough trigrams to narrow the rows down; LIKE checks the rest.
constexpr int kMaxTrigrams = 24;

int userVersion(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return version;
}

// Rows above the index's mark (about: ids may have gaps).
qint64 unindexedRows(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    qint64 rows = 0;
    if (sqlite3_prepare_v2(db,
                           "SELECT (SELECT ifnull(max(id), 0) FROM statements) - (SELECT id FROM statements_text_upto)",
                           -1, &s, nullptr)
            == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        rows = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return rows;
}

QString lastError(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Closes a statement however the scope is left.
struct Stmt
{
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

void bindText(sqlite3_stmt *s, int column, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The UTF-8 of a text that is the same for every statement of a run (the
// connection, the script), made once and bound without a copy.
class SameText
{
public:
    void bind(sqlite3_stmt *s, int column, const QString &text)
    {
        // A run hands over one shared string: the same data, no comparison.
        if (text.constData() != mText.constData() && text != mText) {
            mText = text;
            mUtf8 = text.toUtf8();
        }
        sqlite3_bind_text(s, column, mUtf8.constData(), int(mUtf8.size()), SQLITE_STATIC);
    }

private:
    QString mText;
    QByteArray mUtf8 = QByteArray("");
};

QString columnText(sqlite3_stmt *s, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(s, column));
}

bool exec(sqlite3 *db, const char *sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? QString::fromUtf8(message) : lastError(db);
    sqlite3_free(message);
    return false;
}

sqlite3 *openFile(const QString &path, int flags, int busyTimeoutMs, QString *error)
{
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = lastError(db);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return db;
}

// Turns the LIKE wildcards of a search text into plain letters.
QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// An index query for the rows holding every one of a few trigrams of text,
// each a quoted string so that nothing the user types is an operator. The
// trigrams are taken side by side (and the last one) so that together they
// cover every letter. Empty when text is too short.
QString trigramQuery(const QString &text)
{
    const QList<uint> letters = text.toUcs4();
    if (letters.size() < kIndexedLength)
        return {};
    QStringList terms;
    auto add = [&](qsizetype at) {
        QString term = QString::fromUcs4(reinterpret_cast<const char32_t *>(letters.constData()) + at, kIndexedLength);
        term.replace(u'"', QStringLiteral("\"\""));
        term = u'"' + term + u'"';
        if (!terms.contains(term))
            terms.append(term);
    };
    const qsizetype last = letters.size() - kIndexedLength;
    for (qsizetype at = 0; at < last && terms.size() < kMaxTrigrams - 1; at += kIndexedLength)
        add(at);
    add(last);
    return terms.join(QStringLiteral(" AND "));
}

} // namespace

QString RunHistory::DefaultPath()
{
    return XdgDataHome() + QStringLiteral("/corvalis/history.sqlite3");
}

RunHistory::RunHistory(QString path, int busyTimeoutMs) : mPath(std::move(path)), mBusyTimeoutMs(busyTimeoutMs) {}

RunHistory::~RunHistory()
{
    if (mWriter.joinable()) {
        {
            std::lock_guard lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        mWriter.join();
    }
    sqlite3_finalize(mInsert);
    sqlite3_close(mDb);
}

bool RunHistory::open(int keepDays)
{
    if (mDb)
        return isRecording();
    QString error;
    if (!QDir().mkpath(QFileInfo(mPath).absolutePath())) {
        fail(QStringLiteral("cannot create the folder of %1").arg(mPath));
        return false;
    }
    mDb = openFile(mPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, mBusyTimeoutMs, &error);
    // Not every page is fsynced in WAL mode: a power cut may lose the last
    // statements, never the file.
    // A batch's pages stay in memory until its commit, and the file is
    // brought up to date (synced) every 16 MB written rather than every 4.
    if (!mDb
        || !exec(mDb,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192;"
                 " PRAGMA wal_autocheckpoint=4096; PRAGMA journal_size_limit=16777216;",
                 &error)
        || !exec(mDb, kSchema, &error)) {
        fail(QStringLiteral("%1: %2").arg(mPath, error));
        return false;
    }
    // Closing leaves the last statements in the log instead of syncing the
    // file (twice) as a run or cvls-run ends, which under load took longer
    // than the rest of recording. Nothing is less safe: the next program to
    // open the file reads the log, and a writer brings the file up to date
    // when idle.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (keepDays > 0) {
        Stmt prune;
        const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - qint64(keepDays) * 86400000;
        if (sqlite3_prepare_v2(mDb, "DELETE FROM statements WHERE at < ?", -1, &prune.s, nullptr) != SQLITE_OK
            || sqlite3_bind_int64(prune.s, 1, cutoff) != SQLITE_OK || sqlite3_step(prune.s) != SQLITE_DONE) {
            fail(QStringLiteral("%1: %2").arg(mPath, lastError(mDb)));
            return false;
        }
    }
    // The writer gives each row its connection's id itself: the trigger that
    // does it for an older program's rows would cost every row a call of its
    // own. Off for this connection only, once the prune has kept the text
    // index in step.
    if (sqlite3_db_config(mDb, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("%1: %2").arg(mPath, lastError(mDb)));
        return false;
    }
    {
        std::lock_guard lock(mMutex);
        mRecording = true;
    }
    mWriter = std::thread(&RunHistory::writerLoop, this);
    return true;
}

bool RunHistory::isRecording() const
{
    std::lock_guard lock(mMutex);
    return mRecording;
}

void RunHistory::record(HistoryEntry entry)
{
    const QString statement = std::exchange(entry.statement, QString());
    record(std::move(entry), statement);
}

void RunHistory::record(HistoryEntry entry, QStringView statement)
{
    std::unique_lock lock(mMutex);
    if (!mRecording)
        return;
    mWritten.wait(lock, [this] { return mPending.size() < kMaxPending || !mRecording; });
    if (!mRecording)
        return;
    auto &sources = mPending.sources;
    if (sources.empty() || sources.back().first != entry.connection || sources.back().second != entry.scriptFile)
        sources.emplace_back(entry.connection, entry.scriptFile);
    mPending.rows.push_back({entry.when, entry.elapsedMs, entry.rowsAffected, entry.outcome,
                             quint32(sources.size() - 1), std::move(entry.message)});
    mPending.texts.append(reinterpret_cast<const char16_t *>(statement.utf16()), size_t(statement.size()));
    mPending.ends.push_back(mPending.texts.size());
    ++mQueued;
    // The writer waits for a full batch (or its short wait) after the first.
    if (mPending.size() == 1 || mPending.size() == kBatch) {
        lock.unlock();
        mWake.notify_one();
    }
}

bool RunHistory::waitUntilIdleWorkDone(int timeoutMs)
{
    std::unique_lock lock(mMutex);
    return mWritten.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return (mIdleWorkDone && mPending.empty()) || !mRecording; })
        && mRecording;
}

void RunHistory::Batch::clear()
{
    // Keeps the room made, for the next batch.
    rows.clear();
    sources.clear();
    texts.clear();
    ends.clear();
}

void RunHistory::flush()
{
    std::unique_lock lock(mMutex);
    if (!mWriter.joinable())
        return;
    const quint64 target = mQueued;
    mFlushWanted = true;
    mWake.notify_one();
    mWritten.wait(lock, [&] { return mDone >= target; });
}

QString RunHistory::takeFailure()
{
    std::lock_guard lock(mMutex);
    if (mFailureTaken || mFailure.isEmpty())
        return {};
    mFailureTaken = true;
    return mFailure;
}

void RunHistory::fail(const QString &why)
{
    std::lock_guard lock(mMutex);
    if (mFailure.isEmpty())
        mFailure = why;
    mRecording = false;
    mDone += mPending.size();
    mPending.clear();
    mWritten.notify_all();
}

bool RunHistory::upgrade()
{
    if (userVersion(mDb) >= kConnectionIdsVersion)
        return true;
    // Another program may be upgrading it too: the second one finds it done.
    QString error;
    if (!exec(mDb, "BEGIN IMMEDIATE", &error)) {
        fail(QStringLiteral("%1: %2").arg(mPath, error));
        return false;
    }
    const int version = userVersion(mDb);
    // A file whose version was set back may have the column already.
    const bool hasConnectionId = [this] {
        sqlite3_stmt *s = nullptr;
        const bool has = sqlite3_prepare_v2(mDb, "SELECT connection_id FROM statements", -1, &s, nullptr) == SQLITE_OK;
        sqlite3_finalize(s);
        return has;
    }();
    // The text index starts empty: the rows are indexed when the writer is
    // idle.
    if ((version >= kTextIndexVersion || exec(mDb, kTextIndex, &error))
        && (version >= kConnectionIdsVersion
            || ((hasConnectionId || exec(mDb, "ALTER TABLE statements ADD COLUMN connection_id INTEGER", &error))
                && exec(mDb, kConnectionIds, &error)))
        && exec(mDb, "COMMIT", &error))
        return true;
    exec(mDb, "ROLLBACK", nullptr);
    fail(QStringLiteral("%1: %2").arg(mPath, error));
    return false;
}

bool RunHistory::idleWork()
{
    if (!isRecording())
        return false;
    if (!hasRowsWithoutConnectionId(mDb)) {
        if (indexSome())
            return true;
        // Once the rest is done, the log is emptied, so that a program that
        // opens the file later has none to read. Never waits on another
        // program: what it reads or writes stays in the log.
        sqlite3_busy_timeout(mDb, 0);
        sqlite3_wal_checkpoint_v2(mDb, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_busy_timeout(mDb, mBusyTimeoutMs);
        return false;
    }
    if (exec(mDb, "BEGIN IMMEDIATE", nullptr) && exec(mDb, kFillConnectionIds, nullptr)
        && exec(mDb, "COMMIT", nullptr))
        return true;
    exec(mDb, "ROLLBACK", nullptr);
    return false;
}

qint64 RunHistory::connectionId(const QString &connection)
{
    if ((connection.constData() == mLastConnection.constData() && connection.size() == mLastConnection.size())
        || connection == mLastConnection)
        return mLastConnectionId;
    auto known = mConnectionIds.constFind(connection);
    qint64 id = -1;
    if (known != mConnectionIds.constEnd()) {
        id = *known;
    } else {
        // Within the batch's transaction: the id is there once it commits,
        // and a batch that fails turns recording off.
        const QByteArray utf8 = connection.toUtf8();
        Stmt add, find;
        if (sqlite3_prepare_v2(mDb, "INSERT OR IGNORE INTO connections(connection) VALUES(?1)", -1, &add.s, nullptr)
                != SQLITE_OK
            || sqlite3_bind_text(add.s, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC) != SQLITE_OK
            || sqlite3_step(add.s) != SQLITE_DONE
            || sqlite3_prepare_v2(mDb, "SELECT id FROM connections WHERE connection = ?1", -1, &find.s, nullptr)
                != SQLITE_OK
            || sqlite3_bind_text(find.s, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC) != SQLITE_OK
            || sqlite3_step(find.s) != SQLITE_ROW)
            return -1;
        id = sqlite3_column_int64(find.s, 0);
        mConnectionIds.insert(connection, id);
    }
    mLastConnection = connection;
    mLastConnectionId = id;
    return id;
}

bool RunHistory::indexSome()
{
    if (!isRecording() || unindexedRows(mDb) <= 0)
        return false;
    // Not a failure when it cannot be done (another program holds the file):
    // a search reads the rows, and a later idle moment indexes them.
    if (!exec(mDb, "BEGIN IMMEDIATE", nullptr))
        return false;
    Stmt upTo, add, mark;
    bool ok = sqlite3_prepare_v2(mDb,
                                 "SELECT ifnull((SELECT id FROM statements WHERE id > m.id ORDER BY id"
                                 " LIMIT 1 OFFSET ?1), (SELECT max(id) FROM statements)), m.id"
                                 " FROM statements_text_upto AS m",
                                 -1, &upTo.s, nullptr)
            == SQLITE_OK
        && sqlite3_bind_int(upTo.s, 1, kIndexChunk - 1) == SQLITE_OK && sqlite3_step(upTo.s) == SQLITE_ROW;
    const qint64 to = ok ? sqlite3_column_int64(upTo.s, 0) : 0;
    const qint64 from = ok ? sqlite3_column_int64(upTo.s, 1) : 0;
    ok = ok
        && sqlite3_prepare_v2(mDb,
                              "INSERT INTO statements_text(rowid, statement)"
                              " SELECT id, statement FROM statements WHERE id > ?1 AND id <= ?2",
                              -1, &add.s, nullptr)
            == SQLITE_OK
        && sqlite3_bind_int64(add.s, 1, from) == SQLITE_OK && sqlite3_bind_int64(add.s, 2, to) == SQLITE_OK
        && sqlite3_step(add.s) == SQLITE_DONE
        && sqlite3_prepare_v2(mDb, "UPDATE statements_text_upto SET id = ?1", -1, &mark.s, nullptr) == SQLITE_OK
        && sqlite3_bind_int64(mark.s, 1, to) == SQLITE_OK && sqlite3_step(mark.s) == SQLITE_DONE;
    if (ok && exec(mDb, "COMMIT", nullptr))
        return unindexedRows(mDb) > 0;
    exec(mDb, "ROLLBACK", nullptr);
    return false;
}

void RunHistory::writerLoop()
{
    // Done here, not in open(): a run need not wait for it.
    if (!upgrade())
        return;
    Batch batch;
    // Whether rows may be waiting for the text index, and whether the writer
    // is already indexing them (then it goes on without waiting again).
    bool indexBehind = true, indexing = false;
    const auto work = [this] { return !mPending.empty() || mStopping; };
    std::unique_lock lock(mMutex);
    for (;;) {
        if (!indexBehind)
            mWake.wait(lock, work);
        else if (indexing ? !work() : !mWake.wait_for(lock, kIdleBeforeIndexing, work)) {
            lock.unlock();
            indexBehind = indexing = idleWork();
            lock.lock();
            if (!indexBehind) {
                mIdleWorkDone = true;
                mWritten.notify_all();
            }
            continue;
        }
        indexing = false;
        // Rows left unindexed at the end are the next program's to index.
        if (mPending.empty() && mStopping)
            return;
        // Give a fast run the time to fill a batch.
        mWake.wait_for(lock, kBatchWait,
                       [this] { return mPending.size() >= kBatch || mFlushWanted || mStopping; });
        mFlushWanted = false;
        mIdleWorkDone = false;
        std::swap(batch, mPending);
        lock.unlock();
        writeBatch(batch);
        const size_t count = batch.size();
        // The texts are freed here, not on the thread that runs the script.
        batch.clear();
        indexBehind = true;
        lock.lock();
        mDone += count;
        mWritten.notify_all();
    }
}

void RunHistory::writeBatch(const Batch &batch)
{
    if (!isRecording())
        return;
    // Waits up to the busy timeout for another program's write to end.
    if (!exec(mDb, "BEGIN IMMEDIATE", nullptr)) {
        fail(QStringLiteral("%1: %2").arg(mPath, lastError(mDb)));
        return;
    }
    // Made once for the writer's life.
    bool ok = mInsert
        || sqlite3_prepare_v3(mDb,
                              "INSERT INTO statements(at, connection, script, statement, outcome, message,"
                              " elapsed_ms, rows_affected, connection_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              -1, SQLITE_PREPARE_PERSISTENT, &mInsert, nullptr)
            == SQLITE_OK;
    sqlite3_stmt *const insert = mInsert;
    SameText connection, script;
    QByteArray statement;
    for (size_t i = 0; ok && i < batch.size(); ++i) {
        const Batch::Row &e = batch.rows[i];
        const auto &[connectionText, scriptFile] = batch.sources[e.source];
        sqlite3_bind_int64(insert, 1, e.when);
        connection.bind(insert, 2, connectionText);
        script.bind(insert, 3, scriptFile);
        const size_t from = i ? batch.ends[i - 1] : 0;
        statement = QStringView(batch.texts.data() + from, qsizetype(batch.ends[i] - from)).toUtf8();
        sqlite3_bind_text(insert, 4, statement.constData(), int(statement.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, int(e.outcome));
        if (e.message.isEmpty())
            sqlite3_bind_text(insert, 6, "", 0, SQLITE_STATIC);
        else
            bindText(insert, 6, e.message);
        sqlite3_bind_int64(insert, 7, e.elapsedMs);
        sqlite3_bind_int64(insert, 8, e.rowsAffected);
        const qint64 connectionId = this->connectionId(connectionText);
        ok = connectionId >= 0 && sqlite3_bind_int64(insert, 9, connectionId) == SQLITE_OK
            && sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // The texts bound are this batch's.
    if (insert) {
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
    }
    if (ok && exec(mDb, "COMMIT", nullptr))
        return;
    const QString why = lastError(mDb);
    exec(mDb, "ROLLBACK", nullptr);
    fail(QStringLiteral("%1: %2").arg(mPath, why));
}

namespace {

// How a search finds the rows of one connection.
struct ConnectionFilter
{
    enum { ByText, ById, ByIdOrText } by = ByText;
    // -1 for a connection not in connections.
    qint64 id = -1;
};

// A file with connections filters by id; rows an older program wrote before
// that have no id yet, and are filtered by their text.
ConnectionFilter connectionFilter(sqlite3 *db, const QString &connection)
{
    ConnectionFilter filter;
    if (connection.isEmpty() || userVersion(db) < kConnectionIdsVersion)
        return filter;
    filter.by = hasRowsWithoutConnectionId(db) ? ConnectionFilter::ByIdOrText : ConnectionFilter::ById;
    Stmt find;
    if (sqlite3_prepare_v2(db, "SELECT id FROM connections WHERE connection = ?1", -1, &find.s, nullptr) == SQLITE_OK) {
        bindText(find.s, 1, connection);
        if (sqlite3_step(find.s) == SQLITE_ROW)
            filter.id = sqlite3_column_int64(find.s, 0);
    }
    return filter;
}

// One search, newest first, adding at most limit rows to rows: by reading
// the rows above id, or through the index over the rows up to id.
bool searchPart(sqlite3 *db, const HistoryQuery &query, const ConnectionFilter &byConnection,
                const QString &indexQuery, qint64 afterId, int limit, std::vector<HistoryEntry> &rows)
{
    QByteArray sql = "SELECT s.id, s.at, s.connection, s.script, s.statement, s.outcome, s.message, s.elapsed_ms,"
                     " s.rows_affected FROM ";
    // The index first: it gives its rows newest first, so the first LIMIT
    // rows that match end the search.
    if (!indexQuery.isEmpty())
        sql += "statements_text CROSS JOIN statements AS s ON s.id = statements_text.rowid"
               " WHERE statements_text MATCH ?5 AND statements_text.rowid <= ?6";
    else
        sql += "statements AS s WHERE s.id > ?6";
    if (!query.text.isEmpty())
        sql += " AND s.statement LIKE ?1 ESCAPE '\\'";
    if (!query.connection.isEmpty())
        sql += byConnection.by == ConnectionFilter::ByText ? " AND s.connection = ?2"
            : byConnection.by == ConnectionFilter::ById
            ? " AND s.connection_id = ?7"
            : " AND (s.connection_id = ?7 OR (s.connection_id IS NULL AND s.connection = ?2))";
    if (query.outcome)
        sql += " AND s.outcome = ?3";
    sql += indexQuery.isEmpty() ? " ORDER BY s.id DESC LIMIT ?4" : " ORDER BY statements_text.rowid DESC LIMIT ?4";
    Stmt select;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &select.s, nullptr) != SQLITE_OK)
        return false;
    if (!query.text.isEmpty())
        bindText(select.s, 1, likePattern(query.text));
    if (!query.connection.isEmpty())
        bindText(select.s, 2, query.connection);
    if (!query.connection.isEmpty() && byConnection.by != ConnectionFilter::ByText) {
        // No row has the id of a connection never written.
        if (byConnection.id >= 0)
            sqlite3_bind_int64(select.s, 7, byConnection.id);
        else
            sqlite3_bind_null(select.s, 7);
    }
    if (query.outcome)
        sqlite3_bind_int(select.s, 3, int(*query.outcome));
    sqlite3_bind_int(select.s, 4, limit);
    if (!indexQuery.isEmpty())
        bindText(select.s, 5, indexQuery);
    sqlite3_bind_int64(select.s, 6, afterId);
    int rc;
    while ((rc = sqlite3_step(select.s)) == SQLITE_ROW) {
        HistoryEntry &e = rows.emplace_back();
        e.id = sqlite3_column_int64(select.s, 0);
        e.when = sqlite3_column_int64(select.s, 1);
        e.connection = columnText(select.s, 2);
        e.scriptFile = columnText(select.s, 3);
        e.statement = columnText(select.s, 4);
        const int outcome = sqlite3_column_int(select.s, 5);
        e.outcome = outcome == 1 ? HistoryEntry::Outcome::Failed
            : outcome == 2       ? HistoryEntry::Outcome::Cancelled
                                 : HistoryEntry::Outcome::Succeeded;
        e.message = columnText(select.s, 6);
        e.elapsedMs = sqlite3_column_int64(select.s, 7);
        e.rowsAffected = sqlite3_column_int64(select.s, 8);
    }
    return rc == SQLITE_DONE;
}

qint64 lastId(sqlite3 *db)
{
    Stmt s;
    if (sqlite3_prepare_v2(db, "SELECT ifnull(max(id), 0) FROM statements", -1, &s.s, nullptr) != SQLITE_OK
        || sqlite3_step(s.s) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(s.s, 0);
}

// The highest id in the text index; -1 without an index.
qint64 indexedUpTo(sqlite3 *db)
{
    if (userVersion(db) < kTextIndexVersion)
        return -1;
    Stmt s;
    if (sqlite3_prepare_v2(db, "SELECT id FROM statements_text_upto", -1, &s.s, nullptr) != SQLITE_OK
        || sqlite3_step(s.s) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(s.s, 0);
}

} // namespace

std::vector<HistoryEntry> RunHistory::search(const HistoryQuery &query, QString *error) const
{
    std::vector<HistoryEntry> rows;
    QString why;
    sqlite3 *db = openFile(mPath, SQLITE_OPEN_READONLY, mBusyTimeoutMs, &why);
    if (!db) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(mPath, why);
        return rows;
    }
    // One snapshot: the index and its mark as of the same moment.
    bool ok = exec(db, "BEGIN", nullptr);
    const QString indexQuery = trigramQuery(query.text);
    const ConnectionFilter byConnection = ok ? connectionFilter(db, query.connection) : ConnectionFilter();
    const qint64 upTo = ok && !indexQuery.isEmpty() ? indexedUpTo(db) : -1;
    if (ok && upTo < 0) {
        ok = searchPart(db, query, byConnection, {}, -1, query.limit, rows);
    } else if (ok) {
        // The rows not yet indexed are the newest; the index has the rest.
        // The index only narrows the rows down (its letter case rules are
        // not LIKE's): the rows are the same as reading them all.
        // The newest few thousand are read too: a common text is found
        // there sooner than through the index.
        const qint64 readFrom = std::min(upTo, lastId(db) - kReadFirst);
        ok = searchPart(db, query, byConnection, {}, readFrom, query.limit, rows);
        if (ok && int(rows.size()) < query.limit)
            ok = searchPart(db, query, byConnection, indexQuery, readFrom, query.limit - int(rows.size()), rows);
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(mPath, lastError(db));
        rows.clear();
    }
    exec(db, "COMMIT", nullptr);
    sqlite3_close(db);
    return rows;
}

QStringList RunHistory::connections(QString *error) const
{
    QStringList names;
    QString why;
    sqlite3 *db = openFile(mPath, SQLITE_OPEN_READONLY, mBusyTimeoutMs, &why);
    Stmt select;
    if (db
        && sqlite3_prepare_v2(db,
                              userVersion(db) >= kConnectionIdsVersion
                                  // Those still written, and those of rows without an id yet.
                                  ? "SELECT c.connection FROM connections AS c"
                                    " WHERE EXISTS(SELECT 1 FROM statements WHERE connection_id = c.id)"
                                    " UNION SELECT connection FROM statements WHERE connection_id IS NULL ORDER BY 1"
                                  : "SELECT DISTINCT connection FROM statements ORDER BY connection",
                              -1, &select.s, nullptr)
            == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(select.s)) == SQLITE_ROW)
            names.append(columnText(select.s, 0));
        if (rc != SQLITE_DONE)
            why = lastError(db);
    } else if (db) {
        why = lastError(db);
    }
    if (!why.isEmpty()) {
        names.clear();
        if (error)
            *error = QStringLiteral("%1: %2").arg(mPath, why);
    }
    sqlite3_finalize(select.s);
    select.s = nullptr;
    sqlite3_close(db);
    return names;
}

} // namespace cvls
