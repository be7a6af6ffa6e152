#pragma once

#include "execution/StatementExecutor.h"

#include <QString>

namespace cvls {

class RunHistory;

// Runs statements on another executor and records each one in the history
// (when there is one), with the connection and script of the run.
class RecordingExecutor : public StatementExecutor
{
public:
    // The connection is recorded without its password.
    RecordingExecutor(StatementExecutor &inner, RunHistory *history, QStringView connection,
                      QString scriptFile);

    ExecOutcome Execute(QStringView sql) override;
    bool Cancel() override { return mInner.Cancel(); }
    bool canCancel() const override { return mInner.canCancel(); }
    bool supportsTransactions() const override { return mInner.supportsTransactions(); }
    bool BeginTransaction(QString *description) override { return mInner.BeginTransaction(description); }
    bool EndTransaction(bool commit, QString *description) override
    {
        return mInner.EndTransaction(commit, description);
    }

private:
    StatementExecutor &mInner;
    RunHistory *mHistory;
    const QString mConnection;
    const QString mScriptFile;
};

} // namespace cvls
