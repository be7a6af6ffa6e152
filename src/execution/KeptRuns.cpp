/*
 * Keeps a bounded history of runs in a deque, the newest at the front, and builds their captions.
 * Each run carries the byte total of its result sets, measured when it enters through begin and
 * again when finishCurrent replaces its statements. Both then trim from the back by these stored
 * totals, so result sets are not walked again for older runs.
 */
#include "execution/KeptRuns.h"

#include "execution/ResultSet.h"
#include "execution/StatementExecutor.h"

#include <QFileInfo>
#include <algorithm>
#include <unordered_set>

namespace cvls {

QString KeptRunCaption(const KeptRun &run)
{
    const QString file =
        run.scriptFile.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(run.scriptFile).fileName();
    const QString count = run.statementCount == 1
                              ? QStringLiteral("1 statement")
                              : QStringLiteral("%1 statements").arg(run.statementCount);
    return QStringLiteral("%1 at %2 - %3 - %4")
        .arg(run.ran ? QStringLiteral("Run") : QStringLiteral("Parse"),
             run.at.toString(QStringLiteral("HH:mm:ss")), file, count);
}

qsizetype StatementListBytes(const StatementList &statements)
{
    // A set shared by two records (a copied list) holds its rows once.
    std::unordered_set<const ResultSet *> seen;
    qsizetype total = 0;
    // Null sets are skipped, and insert reports false for a pointer already seen, so its bytes are
    // not added twice.
    const auto add = [&](const std::shared_ptr<ResultSet> &set) {
        if (set && seen.insert(set.get()).second)
            total += set->memoryBytes();
    };
    for (const SQLStatement &s : statements) {
        add(s.Results);
        if (s.Details) {
            for (const auto &more : s.Details->moreResults)
                add(more);
        }
    }
    return total;
}

KeptRuns::KeptRuns(int maxRuns, qsizetype maxBytes)
    : mMaxRuns(std::max(1, maxRuns)), mMaxBytes(maxBytes)
{
}

void KeptRuns::begin(KeptRun run)
{
    if (!mRuns.empty() && !mRuns.front().ran)
        mRuns.pop_front();
    run.bytes = StatementListBytes(run.statements);
    mRuns.push_front(std::move(run));
    dropOldest();
}

void KeptRuns::finishCurrent(StatementList statements)
{
    // The history may have been cleared while the run was going; its statements are then dropped.
    if (mRuns.empty())
        return;
    KeptRun &current = mRuns.front();
    current.statements = std::move(statements);
    current.bytes = StatementListBytes(current.statements);
    dropOldest();
}

qsizetype KeptRuns::bytes() const
{
    qsizetype total = 0;
    for (const KeptRun &r : mRuns)
        total += r.bytes;
    return total;
}

void KeptRuns::dropOldest()
{
    qsizetype total = bytes();
    // The size test keeps the front run even when it alone exceeds mMaxBytes. With a limit of 500
    // and runs of 300, 150 and 100 from the front, the total of 550 drops the last and stops at
    // 450.
    while (mRuns.size() > 1 && (qsizetype(mRuns.size()) > mMaxRuns || total > mMaxBytes)) {
        total -= mRuns.back().bytes;
        mRuns.pop_back();
    }
}

} // namespace cvls
