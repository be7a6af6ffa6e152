#pragma once

// Test double for the window's Prompts: records every call and answers from
// queues. Header-only because it needs the widget library; include it only
// from the GUI test folders.

#include "common/AppError.h"
#include "dialogs/dlgFind.h"
#include "dialogs/dlgConnString.h"
#include "dialogs/dlgOpenConnection.h"
#include "dialogs/dlgSQLError.h"
#include "ui/Prompts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

namespace cvls::test {

struct PromptCall
{
    QString kind; // "message", "errorAction", "findText", "openFile", "saveFile", "chooseFont", "dialog"
    QString text;
    QString title;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    // errorAction: the action preselected when the dialog came up, and
    // whether rollback was enabled.
    int32_t presetAction = -1;
    bool rollbackEnabled = false;
    bool anySelected = false;
    // openFile, saveFile: the whole request.
    FileDialogRequest request{};
    // openFile, saveFile: the filter offered.
    QString filter = {};
};

class ScriptedPrompts : public Prompts
{
public:
    // Error-action answers: a code selects that button and presses Close;
    // kLeaveSelection presses Close without choosing; kCloseByFrame closes the
    // dialog by its frame. With nothing queued, Close is pressed as is.
    static constexpr int32_t kLeaveSelection = -100;
    static constexpr int32_t kCloseByFrame = -101;

    QList<PromptCall> calls;
    std::deque<PromptAnswer> answers;
    std::deque<int32_t> actions;
    std::deque<std::optional<QString>> files; // nullopt = cancelled
    std::deque<std::optional<QFont>> fonts;
    // Find dialog answers: the text typed before "Find Next" is pressed;
    // nullopt presses Cancel. With nothing queued, Cancel is pressed.
    std::deque<std::optional<QString>> findAnswers;
    // Plays the user in the Find or Replace dialog instead, in turn; the
    // dialog is cancelled afterwards if still open.
    std::deque<std::function<void(dlgFind &)>> findActions;
    // Runs when a message box or the error dialog comes up, before it answers.
    std::function<void(const PromptCall &)> onPrompt;
    // Plays the user in a dialog shown with showModal (it must close the
    // dialog); without it the dialog is rejected as by Esc.
    std::function<void(QDialog &)> onDialog;

    // connections: what the user does in each showing of the connection
    // dialog and the connection string dialog, in turn. A showing with
    // nothing queued, or whose action leaves the dialog open, ends with
    // Cancel (Close). Kept apart from `calls`, since every window connects
    // once when it first becomes active.
    std::deque<std::function<void(dlgOpenConnection &)>> connectActions;
    std::deque<std::function<void(dlgConnString &)>> connStringActions;
    int connectShowings = 0;
    QStringList connStringTexts; // what each connection string dialog showed

    PromptAnswer message(QWidget *, const QString &text, const QString &title,
                         PromptButtons buttons, PromptIcon icon) override
    {
        calls.append({QStringLiteral("message"), text, title, buttons, icon});
        if (onPrompt)
            onPrompt(calls.last());
        if (!answers.empty()) {
            const PromptAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }

    void errorAction(dlgSQLError &dialog)
    {
        // The failure as the dialog shows it: the statement, then the message.
        PromptCall call{QStringLiteral("errorAction"),
                        dialog.lblStatement->text() + u'\n' + dialog.txtMessage->toPlainText(),
                        dialog.windowTitle()};
        call.presetAction = dialog.UserAction();
        call.rollbackEnabled = dialog.radRollback->isEnabled();
        for (QRadioButton *b :
             {dialog.radRollback, dialog.radAbort, dialog.radContinue, dialog.radIgnore})
            call.anySelected = call.anySelected || b->isChecked();
        calls.append(call);
        if (onPrompt)
            onPrompt(call);
        int32_t answer = kLeaveSelection;
        if (!actions.empty()) {
            answer = actions.front();
            actions.pop_front();
        }
        if (answer == kCloseByFrame) {
            dialog.reject();
            return;
        }
        QRadioButton *buttons[] = {dialog.radRollback, dialog.radAbort, dialog.radContinue,
                                   dialog.radIgnore};
        if (answer >= 0 && answer <= 3)
            buttons[answer]->click();
        dialog.cmdClose->click();
    }

    // Records the text the dialog came up with; shows it without a modal loop.
    void findText(dlgFind &dialog)
    {
        dialog.show();
        calls.append({QStringLiteral("findText"), dialog.txtSearchString->text(),
                      dialog.windowTitle()});
        if (onPrompt)
            onPrompt(calls.last());
        if (!findActions.empty()) {
            const auto act = findActions.front();
            findActions.pop_front();
            act(dialog);
            if (dialog.isVisible())
                dialog.cmdCancel->click();
            return;
        }
        std::optional<QString> answer;
        if (!findAnswers.empty()) {
            answer = findAnswers.front();
            findAnswers.pop_front();
        }
        if (answer.has_value()) {
            dialog.txtSearchString->setText(*answer);
            dialog.cmdFind->click();
        } else {
            dialog.cmdCancel->click();
        }
    }

    QString openFile(QWidget *, const FileDialogRequest &r) override
    {
        calls.append({QStringLiteral("openFile"), r.fileName, r.title});
        calls.last().request = r;
        calls.last().filter = r.filter;
        return nextFile();
    }
    QString saveFile(QWidget *, const FileDialogRequest &r) override
    {
        calls.append({QStringLiteral("saveFile"), r.fileName, r.title});
        calls.last().request = r;
        calls.last().filter = r.filter;
        return nextFile();
    }
    QFont chooseFont(QWidget *, const QFont &initial, const QString &title) override
    {
        calls.append({QStringLiteral("chooseFont"), initial.family(), title});
        if (fonts.empty())
            throw AppError(errDialogCancelled, QStringLiteral("Cancel was selected."));
        const std::optional<QFont> f = fonts.front();
        fonts.pop_front();
        if (!f.has_value())
            throw AppError(errDialogCancelled, QStringLiteral("Cancel was selected."));
        return f.value();
    }

    // The program's dialogs come through here; those the tests play have
    // their own player below, the rest are recorded as "dialog".
    void showModal(QDialog &dialog) override
    {
        if (auto *d = dynamic_cast<dlgSQLError *>(&dialog))
            return errorAction(*d);
        if (auto *d = dynamic_cast<dlgFind *>(&dialog))
            return findText(*d);
        if (auto *d = dynamic_cast<dlgOpenConnection *>(&dialog))
            return openConnection(*d);
        if (auto *d = dynamic_cast<dlgConnString *>(&dialog))
            return connectionString(*d);
        calls.append({QStringLiteral("dialog"), QString(), dialog.windowTitle()});
        if (onDialog)
            onDialog(dialog);
        else
            dialog.reject();
    }
    void openConnection(dlgOpenConnection &dialog)
    {
        ++connectShowings;
        runModal(dialog, connectActions, dialog.CancelButton);
    }
    void connectionString(dlgConnString &dialog)
    {
        connStringTexts.append(dialog.txtConnection->toPlainText());
        runModal(dialog, connStringActions, dialog.cmdClose);
    }

    QList<PromptCall> callsOf(const QString &kind) const
    {
        QList<PromptCall> out;
        for (const auto &c : calls)
            if (c.kind == kind)
                out.append(c);
        return out;
    }

private:
    template <typename Dialog>
    static void runModal(Dialog &dialog, std::deque<std::function<void(Dialog &)>> &queue,
                         QPushButton *closeButton)
    {
        constexpr int kStillOpen = -1;
        dialog.setResult(kStillOpen);
        if (!queue.empty()) {
            const auto action = queue.front();
            queue.pop_front();
            action(dialog);
        }
        if (dialog.result() == kStillOpen)
            closeButton->click();
    }

    QString nextFile()
    {
        if (files.empty())
            throw AppError(errDialogCancelled, QStringLiteral("Cancel was selected."));
        QString chosen;
        if (files.front().has_value())
            chosen = *files.front();
        const bool cancelled = !files.front().has_value();
        files.pop_front();
        if (cancelled)
            throw AppError(errDialogCancelled, QStringLiteral("Cancel was selected."));
        return chosen;
    }
};

} // namespace cvls::test
