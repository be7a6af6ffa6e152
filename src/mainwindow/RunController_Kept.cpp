// The results of the last runs: the choice above the statement tabs and
// the older runs it shows read-only.
#include "mainwindow/RunController.h"

#include "execution/KeptRuns.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/ScriptEditor.h"

#include <QComboBox>

namespace cvls {

// Whether mKept exists is itself the record of the option last applied, so a repeated call with an
// unchanged option returns before touching the store or the box. The box is built on the first
// switch-on and then stays, hidden, through later switch-offs.
void RunController::applyKeptRunsOption()
{
    const bool on = mOptions.KeepLastRuns();
    if (on == bool(mKept))
        return;
    if (on) {
        mKept = std::make_unique<KeptRuns>(mKeptMaxRuns, mKeptMaxBytes);
        if (!mRunChoice) {
            mRunChoice = new QComboBox;
            mRunChoice->setObjectName(QStringLiteral("cboRuns"));
            mRunChoice->setAccessibleName(QStringLiteral("Results of the last runs"));
            mRunChoice->setToolTip(QStringLiteral("The results of the last runs: an older one "
                                                  "shows read-only"));
            // Like the tab row: F6 reaches it, Tab stays in the editor.
            mRunChoice->setFocusPolicy(Qt::ClickFocus);
            mRunChoice->hide();
            mW.tabs.setHeader(mRunChoice);
            connect(mRunChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
                if (!mFillingChoice)
                    showKeptRun(index);
            });
        }
    } else {
        // Must come before the reset: showKeptRun() turns back at once when mKept is null, and the
        // current run's statements would stay set aside in mCurrent.
        leaveOlderRun();
        mKept.reset();
    }
    fillRunChoice();
}

void RunController::setKeptRunLimits(int runs, qsizetype bytes)
{
    // Back to entry 0 first, because the new store below starts empty and an older index would
    // point at nothing in it.
    leaveOlderRun();
    mKeptMaxRuns = runs;
    mKeptMaxBytes = bytes;
    if (mKept)
        mKept = std::make_unique<KeptRuns>(runs, bytes);
    fillRunChoice();
}

void RunController::keepRun(bool ran, qsizetype found)
{
    if (!mKept)
        return;
    KeptRun run;
    run.ran = ran;
    run.at = QDateTime::currentDateTime();
    run.scriptFile = mHooks.scriptPath ? mHooks.scriptPath() : QString();
    run.statementCount = found;
    run.statements = mStatements;
    mKept->begin(std::move(run));
    fillRunChoice();
}

void RunController::fillRunChoice()
{
    if (!mRunChoice)
        return;
    // isHidden() tells whether the box itself was hidden, even while its window is not on screen
    // yet; isVisible() would be false then and make the row look changed.
    const bool wasShown = !mRunChoice->isHidden();
    // clear(), addItem() and setCurrentIndex() all emit currentIndexChanged; the flag keeps those
    // from being taken for a choice by the user.
    mFillingChoice = true;
    mRunChoice->clear();
    if (mKept) {
        for (qsizetype i = 0; i < mKept->count(); ++i)
            mRunChoice->addItem(KeptRunCaption(mKept->at(i)));
        mRunChoice->setCurrentIndex(int(mShownRun));
    }
    mFillingChoice = false;
    const bool show = mKept && mKept->count() > 0;
    mRunChoice->setVisible(show);
    if (show != wasShown) {
        mW.tabs.placeRow();
        // The tab row's height changed: the panes under it move.
        if (!mHooks.outputHidden())
            mHooks.showOutput();
    }
}

void RunController::leaveOlderRun()
{
    if (mShownRun != 0)
        showKeptRun(0);
}

void RunController::showKeptRun(qsizetype index)
{
    if (!mKept || isRunning() || index < 0 || index >= mKept->count() || index == mShownRun) {
        // The box already displays the refused entry, so refilling sets it back to mShownRun.
        // Picking entry 2 during a run, for example, jumps back to 0.
        fillRunChoice();
        return;
    }
    // Set aside only on leaving entry 0. On a step from older run 1 to 2, mStatements holds run 1
    // and would overwrite the current run.
    if (mShownRun == 0)
        mCurrent = {mStatements, mPageStart, mFailures};
    mShownRun = index;
    if (index == 0) {
        const qsizetype pageStart = mCurrent.pageStart;
        mStatements = std::move(mCurrent.statements);
        mFailures = std::move(mCurrent.failures);
        mCurrent = {};
        showStatementMarks();
        BuildStatementTabs(pageStart);
    } else {
        // Read-only: its marks and failures would point into today's text.
        mStatements = mKept->at(index).statements;
        mFailures.clear();
        mW.editor.setStatementMarks({});
        BuildStatementTabs(0);
    }
    fillRunChoice();
    mHooks.refreshCommands();
}

} // namespace cvls
