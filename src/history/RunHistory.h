#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace cvls {

// One statement as it was run, in the window or by cvls-run.
struct HistoryEntry
{
    enum class Outcome { Succeeded = 0, Failed = 1, Cancelled = 2 };

    qint64 id = 0;
    // Milliseconds since the epoch (UTC).
    qint64 when = 0;
    // Already without its password.
    QString connection;
    // Empty for a script that was never saved.
    QString scriptFile;
    QString statement;
    Outcome outcome = Outcome::Succeeded;
    // The failure description; empty on success.
    QString message;
    qint64 elapsedMs = -1;
    qint64 rowsAffected = -1;
};

struct HistoryQuery
{
    // Part of the statement text, letter case ignored for A to Z; empty for all.
    QString text;
    // The exact connection; empty for all.
    QString connection;
    std::optional<HistoryEntry::Outcome> outcome;
    // Newest first, at most this many.
    int limit = 1000;
};

// The run history: an SQLite file that several programs may write at once
// (WAL mode, SQLite's own locking). Statements are queued by record() and
// written in batches on a thread of this object's own, so a run never waits
// on the file. The first failure (a corrupt file, a file locked for longer
// than the busy timeout, a full disk) turns recording off for the rest of
// this object's life and is handed out once by takeFailure().
class RunHistory
{
public:
    // ${XDG_DATA_HOME:-~/.local/share}/corvalis/history.sqlite3
    static QString DefaultPath();

    explicit RunHistory(QString path, int busyTimeoutMs = 3000);
    // Writes what is queued, then closes.
    ~RunHistory();
    RunHistory(const RunHistory &) = delete;
    RunHistory &operator=(const RunHistory &) = delete;

    // Opens (creating the file and its folder when needed) and drops entries
    // older than keepDays (none when keepDays <= 0). False when the file
    // cannot be used; the reason is then in takeFailure().
    bool open(int keepDays);
    bool isRecording() const;
    QString path() const { return mPath; }

    // Queues one statement; does nothing when not recording. Callable from
    // any thread.
    void record(HistoryEntry entry);
    // The same with the text apart (entry.statement is not used): the text
    // is copied into the batch, with no allocation of its own.
    void record(HistoryEntry entry, QStringView statement);
    // Returns once everything queued so far is written (or given up).
    void flush();
    // Returns once the writer has nothing left for its idle moments (every
    // row indexed and given its connection's id), true; false when that did
    // not happen within timeoutMs or recording stopped.
    bool waitUntilIdleWorkDone(int timeoutMs);
    // The first failure, once; empty afterwards and while there is none.
    QString takeFailure();

    // Searches the file (a connection of its own, so it may run while
    // statements are written). A failure gives no rows and its message.
    std::vector<HistoryEntry> search(const HistoryQuery &query, QString *error = nullptr) const;
    // Every connection in the file, sorted.
    QStringList connections(QString *error = nullptr) const;

private:
    bool upgrade();
    // Work left for idle moments; true while some remains.
    bool idleWork();
    bool indexSome();
    qint64 connectionId(const QString &connection);
    void writerLoop();
    // Statements queued and not yet written; swapped whole with the writer's,
    // so a run allocates nothing per statement once the first batch is made.
    struct Batch
    {
        struct Row
        {
            qint64 when;
            qint64 elapsedMs;
            qint64 rowsAffected;
            HistoryEntry::Outcome outcome;
            // In sources.
            quint32 source;
            QString message;
        };
        std::vector<Row> rows;
        // The connection and script of the rows, once per run: the run's
        // strings are not shared with the writer row by row.
        std::vector<std::pair<QString, QString>> sources;
        // The rows' texts one after the other, and where each one ends.
        std::u16string texts;
        std::vector<size_t> ends;
        size_t size() const { return rows.size(); }
        bool empty() const { return rows.empty(); }
        void clear();
    };
    void writeBatch(const Batch &batch);
    void fail(const QString &why);

    const QString mPath;
    const int mBusyTimeoutMs;
    sqlite3 *mDb = nullptr; // the writer's; used on the writer thread once open
    sqlite3_stmt *mInsert = nullptr; // the writer's
    std::thread mWriter;
    // The writer's: ids of the connections it has written.
    QHash<QString, qint64> mConnectionIds;
    QString mLastConnection;
    qint64 mLastConnectionId = -1;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mWritten;
    Batch mPending;
    quint64 mQueued = 0; // entries ever queued
    quint64 mDone = 0; // entries written or dropped
    bool mRecording = false;
    bool mStopping = false;
    bool mFlushWanted = false;
    bool mIdleWorkDone = false;
    QString mFailure;
    bool mFailureTaken = false;
};

} // namespace cvls
