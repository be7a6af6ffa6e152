#pragma once

#include "parsing/ScriptSplitter.h"

#include <QDateTime>
#include <QString>
#include <deque>

namespace cvls {

// One Parse or Run the output area can show again: its statements with
// their rows and messages, as they were when it ended.
struct KeptRun
{
    bool ran = false; // a Run; a Parse has no results worth keeping
    QDateTime at;
    // The script's file, empty for a script never saved.
    QString scriptFile;
    // How many statements it found (a script of blanks has one empty record
    // and counts none).
    qsizetype statementCount = 0;
    StatementList statements;
    // Bytes of the rows its result sets hold.
    qsizetype bytes = 0;
};

// "Run at 14:02:11 - tour.sql - 8 statements".
QString KeptRunCaption(const KeptRun &run);
// Bytes held by the result sets of the statements, each set counted once.
qsizetype StatementListBytes(const StatementList &statements);

// The last runs, newest first. The newest entry is the current one (a run
// going or ended, or a Parse) and is never dropped; older runs go, the
// oldest first, while there are more than maxRuns or their rows hold more
// than maxBytes. A Parse is replaced by whatever comes after it.
class KeptRuns
{
public:
    static constexpr int kMaxRuns = 5;
    static constexpr qsizetype kMaxBytes = qsizetype(500) * 1024 * 1024;

    explicit KeptRuns(int maxRuns = kMaxRuns, qsizetype maxBytes = kMaxBytes);

    // A new current entry.
    void begin(KeptRun run);
    // The current entry's statements as its run left them.
    void finishCurrent(StatementList statements);

    qsizetype count() const { return qsizetype(mRuns.size()); }
    const KeptRun &at(qsizetype index) const { return mRuns.at(size_t(index)); }
    qsizetype bytes() const;
    void clear() { mRuns.clear(); }

private:
    void dropOldest();

    int mMaxRuns;
    qsizetype mMaxBytes;
    std::deque<KeptRun> mRuns;
};

} // namespace cvls
