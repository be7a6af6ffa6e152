// The command table: which commands are on for plain inputs, a run included.
#include "mainwindow/CommandState.h"
#include "parsing/ScriptSplitter.h"

#include <gtest/gtest.h>
#include <cstring>

using namespace cvls;

namespace {

// The commands that replace the script, use the connection or start a run.
struct RunSensitive
{
    // The order of these flags is also the order of the initialiser in runSensitive and of the
    // columns in the expected rows; the compiler does not notice two swapped flags.
    bool newFile, open, mru, connect, connectString, options, parse, run;
    bool toolNew, toolOpen, toolConnect, toolParse, toolRun;
};

RunSensitive runSensitive(const CommandState &s)
{
    return {s.mnuFileNew, s.mnuFileOpen, s.mnuFileMRU, s.mnuFileConnect,
            s.mnuFileConnectString, s.mnuToolsOptions, s.mnuActionParse, s.mnuActionRun,
            s.toolNew, s.toolOpen, s.toolConnect, s.toolParse, s.toolRun};
}

bool operator==(const RunSensitive &a, const RunSensitive &b)
{
    // Comparing bytes works because the struct holds nothing but bool members, which leaves no
    // padding. A wider member could bring padding bytes of undefined content and make equal values
    // differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(CommandState, RunningTurnsOffWhatWouldDisturbTheRun)
{
    struct Case
    {
        const char *what;
        bool editorEmpty;
        bool running;
        RunSensitive expected;
    } cases[] = {
        {"idle, text", false, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // Parse on the toolbar stays on with an empty editor, as Run does not.
        {"idle, empty", true, false, {1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0}},
        {"running, text", false, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"running, empty", true, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CommandInputs in;
        in.editorEmpty = c.editorEmpty;
        in.running = c.running;
        // The trace names the failing row, not the flag. In the "idle, empty" row the zeros are
        // columns 7, 8 and 13: parse, run and toolRun.
        EXPECT_TRUE(runSensitive(ComputeCommandState(in)) == c.expected);
    }
}

TEST(CommandState, ARunLeavesEditingSavingAndViewingAlone)
{
    CommandInputs in;
    in.editorEmpty = false;
    in.selectionLength = 3;
    in.clipboardHasText = true;
    in.fileExists = true;
    in.outputHidden = false;
    in.selectedPane = opData;
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        // Nothing but this flag differs between the two passes, so a command that a run turns off
        // by mistake fails in the second pass alone.
        in.running = running;
        const CommandState s = ComputeCommandState(in);
        EXPECT_TRUE(s.mnuFileSave && s.mnuFileSaveAs);
        EXPECT_TRUE(s.mnuEditCopy && s.mnuEditCut && s.mnuEditPaste);
        EXPECT_TRUE(s.mnuViewGridPane && s.toolPaneData);
        // With the output shown and opData selected, the hide flag and the flags of the other two
        // panes must be off.
        EXPECT_FALSE(s.mnuViewHideOutput || s.mnuViewSQLPane || s.mnuViewMsgPane);
    }
}

TEST(CommandState, RunStatementFollowsRunAndFailuresNeedAnEndedRun)
{
    const struct
    {
        const char *what;
        // hasFailures counts only while no run is going; the editor's text plays no part in it, as
        // the "idle, empty, failures" row shows.
        bool editorEmpty, running, hasFailures;
        bool runStatement, nextFailure;
    } cases[] = {
        {"idle, text, no failures", false, false, false, true, false},
        {"idle, text, failures", false, false, true, true, true},
        {"idle, empty, failures", true, false, true, false, true},
        {"running, failures", false, true, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CommandInputs in;
        in.editorEmpty = c.editorEmpty;
        in.running = c.running;
        in.hasFailures = c.hasFailures;
        const CommandState s = ComputeCommandState(in);
        EXPECT_EQ(s.mnuActionRunStatement, c.runStatement);
        EXPECT_EQ(s.toolRunStatement, c.runStatement);
        // Ties the two commands together, so a change to the rule for Run has to reach Run
        // Statement as well.
        EXPECT_EQ(s.mnuActionRunStatement, s.mnuActionRun);
        EXPECT_EQ(s.mnuActionNextFailure, c.nextFailure);
        EXPECT_EQ(s.mnuActionPreviousFailure, c.nextFailure);
    }
}
