// The window's parts on their own: the script document and the connection
// part, each built on plain widgets without a window around them.
#include "WindowFixture.h"

#include "mainwindow/ConnectionController.h"
#include "mainwindow/RunController.h"
#include "mainwindow/ScriptDocument.h"

#include <QFile>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

using namespace cvls;
using namespace cvls::test;

namespace {

// The order of the members matters. The owner is built first because the others take it as parent,
// and it is destroyed last, after they have removed themselves from it. Were it destroyed first,
// it would try to delete children that are members and not heap objects. The commands come after
// the two bars they are given.
class Parts : public WindowTest
{
protected:
    QWidget owner;
    QMenuBar menuBar{&owner};
    QToolBar toolbar{&owner};
    MainCommands commands{&menuBar, &toolbar};
    ScriptEditor editor{&owner};
    QLabel panel{&owner};
};

// Builds a failed statement as a run would leave it. The SQLSTATE goes into the details, which is
// where the tests expect the check for a lost connection to find it.
SQLStatement failedWith(const QString &sqlstate, const QString &message)
{
    SQLStatement s;
    s.Status = ssError;
    s.Message = message;
    auto details = std::make_shared<StatementDetails>();
    details->sqlstate = sqlstate;
    s.Details = details;
    return s;
}

} // namespace

TEST_F(Parts, TheDocumentTracksItsFileAndAsksBeforeReplacingAChangedText)
{
    ScriptDocument doc(editor, *options, prompts, commands, owner);
    QSignalSpy changed(&doc, &ScriptDocument::changed);
    EXPECT_EQ(doc.fileName(), ScriptDocument::kNewFileName);
    // Setting the text from outside is enough to mark the document modified; the document follows
    // the editor's own signals.
    editor.setPlainText("SELECT 1");
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.caption(), "Corvalis*");
    EXPECT_GE(changed.count(), 1);

    // Cancel keeps the text; Save writes it where the dialog says.
    prompts.answers = {PromptAnswer::Cancel};
    doc.mnuFileNew_Click();
    EXPECT_EQ(editor.toPlainText(), "SELECT 1");
    QTemporaryDir dir;
    const QString path = dir.filePath("one.sql");
    // Yes to the save question, then the path for the file dialog, as the new document has no file
    // yet. The text must be written before the editor is emptied.
    prompts.answers = {PromptAnswer::Yes};
    prompts.files = {path};
    doc.mnuFileNew_Click();
    EXPECT_TRUE(editor.toPlainText().isEmpty());
    EXPECT_FALSE(doc.isModified());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The bytes are the editor's text alone, with no line break added at the end.
    EXPECT_EQ(saved.readAll(), "SELECT 1");

    // While the window says no, New does nothing.
    editor.setPlainText("SELECT 2");
    doc.setMayReplaceText([] { return false; });
    // Emptied so that the last check proves the refusal comes before the save question, not after
    // it.
    prompts.calls.clear();
    doc.mnuFileNew_Click();
    EXPECT_EQ(editor.toPlainText(), "SELECT 2");
    EXPECT_TRUE(prompts.calls.isEmpty());
}

// Undo back to the text as saved or loaded clears the modified state and
// its question; redo sets it again.
TEST_F(Parts, TheModifiedStateFollowsUndoAndRedo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("undo.sql");
    {
        // Lives in its own block so that the file is written out and closed before the document
        // loads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SELECT 1");
    }
    ScriptDocument doc(editor, *options, prompts, commands, owner);
    struct Start
    {
        const char *name;
        std::function<void()> reach; // brings the document to a saved state
    };
    // Three ways to arrive at an unmodified text. The last one has an undo step older than the
    // save, which matters at the end of each round.
    const Start starts[] = {
        {"new", [&] { doc.mnuFileNew_Click(); }},
        {"loaded", [&] { doc.OpenScriptFile(path); }},
        {"saved after typing",
            [&] {
                doc.OpenScriptFile(path);
                editor.moveCursor(QTextCursor::End);
                editor.insertPlainText(" + 1");
                doc.mnuFileSave_Click();
            }},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(start.name);
        // A round may end with changed text, so the next start can bring up the save question. No
        // discards the text and leaves the file alone.
        prompts.answers = {PromptAnswer::No};
        start.reach();
        ASSERT_FALSE(doc.isModified());
        const QString saved = editor.toPlainText();

        editor.moveCursor(QTextCursor::End);
        editor.insertPlainText(" -- typed");
        ASSERT_TRUE(doc.isModified());
        EXPECT_TRUE(doc.caption().endsWith('*'));

        editor.undo();
        EXPECT_EQ(editor.toPlainText(), saved);
        EXPECT_FALSE(doc.isModified());
        EXPECT_FALSE(doc.caption().endsWith('*'));
        prompts.calls.clear();
        // With the text back at its saved state this has to return quietly, without a question and
        // without an exception.
        EXPECT_NO_THROW(doc.SaveIfDirty());
        EXPECT_TRUE(prompts.calls.isEmpty()); // no save question

        editor.redo();
        EXPECT_TRUE(doc.isModified());
        EXPECT_TRUE(doc.caption().endsWith('*'));

        // Undone past the saved text: changed again.
        editor.undo();
        // The first undo takes back the typed text again; the second goes further only if an older
        // step exists. After a save that followed typing it removes the added 1 and the text
        // counts as changed, while with no older step it stays as saved. The check compares the
        // texts to cover both.
        editor.undo();
        EXPECT_EQ(doc.isModified(), editor.toPlainText() != saved);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the save in the third start wrote to the file, so none of the typed comments may be in
    // it.
    EXPECT_EQ(file.readAll(), "SELECT 1 + 1");
}

TEST_F(Parts, TheConnectionPartClosesALostConnectionAndSaysWhy)
{
    connectSqlite();
    ConnectionController part(connection, *options, prompts, panel, owner);
    EXPECT_EQ(panel.text(), "No current ODBC data connection");

    // An ordinary failure on a live connection changes nothing.
    StatementList list{failedWith("42000", "syntax error")};
    // A syntax error is a failed statement on a working connection, so it must not close anything.
    EXPECT_FALSE(part.CheckConnectionLost(list));
    EXPECT_EQ(connection.State(), Connection::adStateOpen);

    for (const char *state : {"08S01", "08003", "08007"}) {
        SCOPED_TRACE(state);
        // Opened anew in each round, since the round before ended with the connection closed.
        connectSqlite();
        // The lost connection is reported by the second statement, so the check has to look past
        // the first failure.
        list = {failedWith("42000", "syntax error"),
                failedWith(state, "server closed the connection\nmore")};
        EXPECT_TRUE(part.CheckConnectionLost(list));
        EXPECT_TRUE(part.connectionLost());
        EXPECT_EQ(connection.State(), Connection::adStateClosed);
        // The panel has room for one line: the message is cut at its first line break and the rest
        // is dropped.
        EXPECT_EQ(panel.text(), "Connection lost: server closed the connection");
    }

    // Run asks to connect again; cancelled, it runs nothing and says nothing
    // more than the panel does.
    prompts.calls.clear();
    // No connect action is queued, so the dialog comes back without a connection and the answer is
    // no.
    EXPECT_FALSE(part.readyToRun());
    EXPECT_EQ(prompts.connectShowings, 1);
    EXPECT_TRUE(prompts.calls.isEmpty());
    EXPECT_TRUE(panel.text().startsWith("Connection lost: "));

    // While the window says no, Connect does nothing.
    part.setMayUseConnection([] { return false; });
    part.mnuFileConnect_Click();
    // Still the one showing from before, so the refusal came ahead of the dialog.
    EXPECT_EQ(prompts.connectShowings, 1);
}

TEST_F(Parts, TheRunControllerRunsTheEditorsStatementsAndShowsThemAsTabs)
{
    connectSqlite();
    StatementTabStrip tabStrip(&owner);
    OutputPanes output(&owner);
    QStatusBar statusBar(&owner);
    ConnectionController part(connection, *options, prompts, panel, owner);
    int shown = 0;
    int refreshed = 0;
    // The controller reaches its window only through these callbacks, so counters can stand in for
    // the window here.
    RunController::Hooks hooks;
    hooks.outputHidden = [] { return false; };
    hooks.showOutput = [&] { ++shown; };
    hooks.refreshCommands = [&] { ++refreshed; };
    RunController run({editor, tabStrip, output, statusBar, panel, owner}, hooks, part, *options,
                      prompts);
    // Attached before the run starts, so that a quick finish cannot be missed.
    QSignalSpy finished(&run, &RunController::runFinished);

    editor.setPlainText("SELECT 1 AS a\nGO\nSELECT 2 AS b");
    run.mnuActionRun_Click();
    // The click returns while the statements are still running; the results may be read only after
    // runFinished.
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    ASSERT_EQ(run.statements().size(), 2);
    EXPECT_EQ(run.statements()[1].Status, ssRows);
    EXPECT_EQ(tabStrip.count(), 2);
    EXPECT_GE(shown, 1);
    // The commands are refreshed more than once in a run, as what is allowed differs while it is
    // going on.
    EXPECT_GE(refreshed, 2);
    EXPECT_FALSE(run.cmdCancel()->isVisible());
    // Stops the test here if there is no message, because last() must not be called on an empty
    // list.
    ASSERT_FALSE(prompts.callsOf("message").isEmpty());
    EXPECT_EQ(prompts.callsOf("message").last().title, "Execution Report");
}
