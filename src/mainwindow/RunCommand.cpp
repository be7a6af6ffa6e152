/*
 * Runs a statement list through RunStatements, giving it a progress callback and a prompt
 * callback. The error dialog is created at the first prompt, so a run without one never builds it.
 * Each answer goes to the options at once and back to the run.
 */
#include "mainwindow/RunCommand.h"

#include "execution/ErrorAction.h"
#include "dialogs/dlgSQLError.h"
#include "ui/Prompts.h"
#include "ui/WaitCursor.h"
#include "settings/clsAppOptions.h"

#include <memory>

namespace cvls {

RunReport RunWithPrompts(StatementList &statements, StatementExecutor &executor,
                         clsAppOptions &options, Prompts &prompts, QWidget *owner,
                         const std::function<void(const QString &)> &showProgress)
{
    std::unique_ptr<dlgSQLError> dialog;
    RunCallbacks callbacks;
    callbacks.progress = [&](qsizetype, qsizetype, const QString &text) {
        if (showProgress)
            showProgress(text);
    };
    callbacks.prompt = [&](int32_t currentAction, qsizetype) -> int32_t {
        if (!dialog) {
            dialog = std::make_unique<dlgSQLError>(owner);
            dialog->setSupportsTransactions(false);
            // With transactions switched off here, a remembered eaRollback is preset as eaAbort;
            // another action is preset unchanged.
            dialog->setUserAction(currentAction == eaRollback ? int32_t(eaAbort) : currentAction);
        }
        {
            // The block ends the pointer's life as soon as the prompt returns.
            NormalCursor pointer;
            prompts.errorAction(*dialog);
        }
        options.setLastErrorPromptAction(dialog->UserAction());
        return dialog->UserAction();
    };
    int32_t lastAction = options.LastErrorPromptAction();
    const RunReport report = RunStatements(statements, executor, lastAction, callbacks);
    options.setLastErrorPromptAction(lastAction);
    return report;
}

} // namespace cvls
