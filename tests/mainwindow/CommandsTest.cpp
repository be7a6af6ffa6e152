/*
 * Drives the main window as a user would, through menu items, toolbar buttons, keystrokes and tab
 * clicks, then checks the editor, clipboard, command states and status panels. The window tests
 * share the fixture's options, connection and prompts, and prompts records the messages and
 * dialogs a command raises. A menu item and its toolbar button lead to the same command but can
 * differ in being enabled, and a clipboard change alone does not refresh them. The clipboard
 * outlives a test, so tests that depend on its content set it themselves. Address, placement,
 * statement tracking and painting checks follow.
 */
#include "UrlRecorder.h"
#include "WindowFixture.h"

#include "dialogs/dlgAbout.h"
#include "layout/WindowPlacement.h"
#include "mainwindow/KeyboardIndicators.h"
#include "ui/OpenUrl.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <functional>

using namespace cvls;
using namespace cvls::test;

namespace {

void setClipboard(const QString &text)
{
    // The clipboard belongs to the whole application, not to one window or test, so text left here
    // is visible to whatever runs next.
    QApplication::clipboard()->setText(text);
}

} // namespace

TEST_F(WindowTest, EveryMenuItemWithCaptionAndShortcut)
{
    frmMain &w = openWindow();
    const struct
    {
        const char *menu;
        QStringList items; // object names; "-" marks a separator
    } menus[] = {
        {"&File",
         {"mnuFileNew", "mnuFileOpen", "mnuFileSave", "mnuFileSaveAs", "-", "mnuFileConnect",
          "mnuFileConnectString", "-", "mnuFileMRU1", "mnuFileMRU2", "mnuFileMRU3", "mnuFileMRU4",
          "-", "mnuFileExit"}},
        {"&Edit",
         {"mnuEditUndo", "mnuEditRedo", "-", "mnuEditCut", "mnuEditCopy", "mnuEditPaste",
          "mnuEditDelete", "-", "mnuEditSelectAll", "-", "mnuEditFind", "mnuEditFindNext",
          "mnuEditFindPrevious", "mnuEditReplace"}},
        {"&View",
         {"mnuViewHideOutput", "-", "mnuViewSQLPane", "mnuViewGridPane", "mnuViewMsgPane", "-", "mnuViewSchema"}},
        {"&Action",
         {"mnuActionParse", "mnuActionRun", "mnuActionRunStatement", "-", "mnuActionNextFailure",
          "mnuActionPreviousFailure"}},
        {"&Tools", {"mnuToolsOptions", "mnuToolsHistory"}},
        {"&Help", {"mnuHelpHelp", "-", "mnuHelpOnline", "-", "mnuHelpAbout"}},
    };
    const QList<QAction *> bar = w.menuBar()->actions();
    // Stops the test here if a menu is missing or added, because the loop below uses the same
    // index for the menu bar and for the table.
    ASSERT_EQ(bar.size(), 6);
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ(bar[m]->text(), menus[m].menu);
        QStringList names;
        // Reads the actions in display order, so an item in the wrong place fails just as a
        // missing one does.
        for (QAction *a : bar[m]->menu()->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        EXPECT_EQ(names, menus[m].items) << menus[m].menu;
    }
    // The separator before the recent files stays hidden until there are some.
    ASSERT_NE(w.recentFileItem(0), nullptr);
    // Index 0 is the separator in front of the recent files, and 1 to 4 are the file entries
    // themselves, so a loop over the files has to start at 1.
    EXPECT_TRUE(w.recentFileItem(0)->isSeparator());
    EXPECT_FALSE(w.recentFileItem(0)->isVisible());
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(w.recentFileItem(i), w.commands()->mnuFileMRU[i]);

    const struct
    {
        const char *name;
        const char *caption;
        const char *shortcut;
    } items[] = {
        {"mnuFileNew", "&New", "Ctrl+N"},
        {"mnuFileOpen", "&Open...", "Ctrl+O"},
        {"mnuFileSave", "&Save", "Ctrl+S"},
        {"mnuFileSaveAs", "Save &As...", ""},
        {"mnuFileConnect", "&Connect...", "F2"},
        {"mnuFileConnectString", "C&urrent Connect String", ""},
        {"mnuFileExit", "E&xit", "Ctrl+Q"},
        {"mnuEditCut", "Cu&t", "Ctrl+X"},
        {"mnuEditCopy", "&Copy", "Ctrl+C"},
        {"mnuEditPaste", "&Paste", "Ctrl+P"},
        {"mnuEditDelete", "&Delete", "Del"},
        {"mnuEditSelectAll", "Select &All", "Ctrl+A"},
        {"mnuEditFind", "&Find...", "Ctrl+F"},
        {"mnuEditFindNext", "Find &Next", "F3"},
        {"mnuEditFindPrevious", "Find Pre&vious", "Shift+F3"},
        {"mnuEditReplace", "R&eplace...", "Ctrl+H"},
        {"mnuEditUndo", "&Undo", "Ctrl+Z"},
        {"mnuEditRedo", "&Redo", "Ctrl+Y"},
        {"mnuActionRunStatement", "Run &Statement", "Ctrl+Return"},
        {"mnuActionNextFailure", "&Next Failure", "F7"},
        {"mnuActionPreviousFailure", "Pre&vious Failure", "Shift+F7"},
        {"mnuToolsOptions", "&Options...", ""},
        {"mnuToolsHistory", "&History", ""},
        {"mnuHelpHelp", "&Help", "F1"},
        {"mnuHelpOnline", "Pellandine &Online", ""},
        {"mnuHelpAbout", "&About...", ""},
    };
    for (const auto &i : items) {
        QAction *a = w.commands()->menuItem(i.name);
        // Looks the item up by object name and ends the test on an unknown name, since the next
        // lines dereference the pointer.
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), i.caption);
        // Compares key sequences instead of their text, so the spelling of a shortcut in the table
        // does not matter, only the keys it stands for.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(i.shortcut))) << i.name;
    }
}

// The twenty entries, and Run Statement beside Run.
TEST_F(WindowTest, ToolbarEntriesInOrder)
{
    frmMain &w = openWindow();
    QStringList keys;
    // Each button carries its key in the action's data. The same keys serve toolButton() and
    // Toolbar1_ButtonClick(), so renaming one here means renaming it there too.
    for (QAction *a : w.Toolbar1()->actions())
        keys << (a->isSeparator() ? QStringLiteral("|") : a->data().toString());
    EXPECT_EQ(keys, QStringList({"NEW", "OPEN", "SAVE", "|", "CUT", "COPY", "PASTE", "|", "FIND",
                                 "|", "CONNECT", "PARSE", "RUN", "RUNSTATEMENT", "|", "HIDE", "PANESQL",
                                 "PANEDATA", "PANEMSG", "|", "HELP"}));
    const struct
    {
        const char *key;
        const char *tip;
    } tips[] = {
        {"NEW", "Open new SQL file"},
        {"OPEN", "Open existing SQL file"},
        {"SAVE", "Save currently open SQL file"},
        {"CUT", "Cut highlighted text to clipboard"},
        {"COPY", "Copy text to the clipboard"},
        {"PASTE", "Paste clipboard text"},
        {"FIND", "Search for text  F3"},
        {"CONNECT", "Connect to database  F2"},
        {"HELP", "Open online help"},
        {"RUNSTATEMENT", "Execute the statement at the caret  Ctrl+Enter"},
    };
    for (const auto &t : tips) {
        ASSERT_NE(w.commands()->toolButton(t.key), nullptr) << t.key;
        EXPECT_EQ(w.commands()->toolButton(t.key)->toolTip(), t.tip);
        // The buttons in this table are plain push buttons. HIDE and the pane buttons, which show
        // a checked state, are left out of it.
        EXPECT_FALSE(w.commands()->toolButton(t.key)->isCheckable());
        EXPECT_FALSE(w.commands()->toolButton(t.key)->icon().isNull()) << t.key;
    }
}

// The command state after each situation the user meets.
TEST_F(WindowTest, CommandStateTable)
{
    QTemporaryDir dir;
    const QString emptyFile = dir.filePath("empty.sql");
    QFile f(emptyFile);
    // Opening for writing creates the file with no content. That separates "a file exists" from
    // "there is text", which the third case below relies on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct Case
    {
        const char *name;
        QString commandLine;
        std::function<void(frmMain &)> act;
        // One column can stand for several commands: cutCopy covers Cut and Copy, and parseRun
        // covers both menu items and the RUN button. The two checked columns are compared with the
        // menu item and its button alike.
        bool save, saveAs, cutCopy, paste, parseRun, hideChecked, sqlChecked;
    };
    // Save As follows the file on disk and not the text: the empty file turns it on, while typed
    // text without a file turns on Save alone.
    const Case cases[] = {
        {"empty editor, never saved", {}, [](frmMain &) {},
         false, false, false, false, false, true, false},
        {"one character typed", {},
         [](frmMain &w) { QTest::keyClick(w.rtbSQLScript(), Qt::Key_S); },
         true, false, false, false, true, true, false},
        {"an empty file on disk", emptyFile, [](frmMain &) {},
         true, true, false, false, false, true, false},
        {"text selected", {},
         [this](frmMain &w) {
             w.rtbSQLScript()->setPlainText("SELECT 1");
             select(0, 6);
         },
         true, false, true, false, true, true, false},
        {"selection collapsed again", {},
         [this](frmMain &w) {
             w.rtbSQLScript()->setPlainText("SELECT 1");
             select(0, 6);
             // Placing the caret drops the selection, which has to turn Cut and Copy off again
             // while Save, Parse and Run stay on.
             placeCaret(3);
         },
         true, false, false, false, true, true, false},
        {"text on the clipboard, then a caret move", {},
         [this](frmMain &w) {
             w.rtbSQLScript()->setPlainText("SELECT 1");
             setClipboard("x");
             // The new clipboard text does not enable Paste by itself. Moving the caret refreshes
             // the commands, and that is when the text is noticed.
             placeCaret(2);
         },
         true, false, false, true, true, true, false},
        {"parsed: output shown", {},
         [](frmMain &w) {
             w.rtbSQLScript()->setPlainText("SELECT 1");
             // Parsing shows the output with the SQL pane in front, so the Hide mark goes and the
             // SQL pane mark comes.
             w.mnuActionParse_Click();
         },
         true, false, false, false, true, false, true},
        {"parsed, then output hidden", {},
         [](frmMain &w) {
             w.rtbSQLScript()->setPlainText("SELECT 1");
             w.mnuActionParse_Click();
             // Hiding the output also clears the mark of the SQL pane, although the parse result
             // was shown there a moment ago.
             w.mnuViewHideOutput_Click();
         },
         true, false, false, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the window opens. The clipboard case leaves "x" behind, and a window
        // opened with that text present could start with Paste enabled.
        setClipboard(QString());
        frmMain &w = openWindow(c.commandLine);
        c.act(w);
        MainCommands &m = *w.commands();
        EXPECT_EQ(m.mnuFileSave->isEnabled(), c.save);
        EXPECT_EQ(m.mnuFileSaveAs->isEnabled(), c.saveAs);
        EXPECT_EQ(m.mnuEditCut->isEnabled(), c.cutCopy);
        EXPECT_EQ(m.mnuEditCopy->isEnabled(), c.cutCopy);
        EXPECT_EQ(m.mnuEditPaste->isEnabled(), c.paste);
        EXPECT_EQ(m.mnuActionParse->isEnabled(), c.parseRun);
        EXPECT_EQ(m.mnuActionRun->isEnabled(), c.parseRun);
        EXPECT_EQ(m.toolButton("RUN")->isEnabled(), c.parseRun);
        EXPECT_EQ(m.mnuViewHideOutput->isChecked(), c.hideChecked);
        EXPECT_EQ(m.toolButton("HIDE")->isChecked(), c.hideChecked);
        EXPECT_EQ(m.mnuViewSQLPane->isChecked(), c.sqlChecked);
        EXPECT_EQ(m.toolButton("PANESQL")->isChecked(), c.sqlChecked);
        // No case brings the grid or message pane to the front, so their marks stay off in each
        // row.
        for (QAction *a : {m.mnuViewGridPane, m.mnuViewMsgPane, m.toolButton("PANEDATA"),
                           m.toolButton("PANEMSG")})
            EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
        // Never changed by code.
        for (QAction *a : {m.mnuFileNew, m.mnuFileOpen, m.mnuFileConnect, m.mnuFileConnectString,
                           m.mnuFileExit, m.mnuEditDelete, m.mnuEditSelectAll, m.mnuEditFind,
                           m.mnuEditFindNext, m.mnuToolsOptions, m.mnuHelpHelp, m.mnuHelpOnline,
                           m.mnuHelpAbout})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        // RUN is missing here because it follows the editor's text, as checked above. PARSE stays
        // enabled even in the rows where the Parse menu item is off.
        for (const char *key :
             {"NEW", "OPEN", "SAVE", "CUT", "COPY", "PASTE", "FIND", "CONNECT", "PARSE", "HELP"})
            EXPECT_TRUE(m.toolButton(key)->isEnabled()) << key;
    }
    setClipboard(QString());
}

TEST_F(WindowTest, ClipboardTextIsSeenOnlyAtTheNextRefresh)
{
    setClipboard(QString());
    frmMain &w = openWindow();
    // The text arrives after the window has set up its commands, so Paste is still off on the next
    // line and comes on with the explicit refresh.
    setClipboard("copied elsewhere");
    EXPECT_FALSE(w.commands()->mnuEditPaste->isEnabled());
    w.RefreshCommandState();
    EXPECT_TRUE(w.commands()->mnuEditPaste->isEnabled());
    setClipboard(QString());
}

// The buttons call the commands themselves, disabled menu items or not.
TEST_F(WindowTest, ToolbarButtonsWorkWhileTheirMenuItemsAreDisabled)
{
    setClipboard(QString());
    frmMain &w = openWindow();
    setClipboard("SELECT 9");
    // These two checks secure the starting point: if the menu items were enabled, the button
    // clicks below would not show that the buttons work independently of them.
    ASSERT_FALSE(w.commands()->mnuEditPaste->isEnabled());
    ASSERT_FALSE(w.commands()->mnuEditCopy->isEnabled());

    // "COPY" and "CUT" with nothing selected do nothing.
    w.commands()->toolButton("COPY")->trigger();
    w.commands()->toolButton("CUT")->trigger();
    // A Copy or Cut that acted on an empty selection would have replaced this text.
    EXPECT_EQ(QApplication::clipboard()->text(), "SELECT 9");

    w.commands()->toolButton("PASTE")->trigger();
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "SELECT 9");
    EXPECT_TRUE(w.isModified());

    // "PARSE" on an empty selection of a script parses it.
    w.commands()->toolButton("PARSE")->trigger();
    EXPECT_FALSE(w.outputHidden());
    // The script is the pasted text alone, so the statement pane must show exactly that.
    EXPECT_EQ(statementPaneText(), "SELECT 9");

    // Selects one character from position 7, the "9" of "SELECT 9"; Cut then leaves "SELECT " with
    // its trailing space.
    select(7, 1);
    w.commands()->toolButton("CUT")->trigger();
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "SELECT ");
    EXPECT_EQ(QApplication::clipboard()->text(), "9");

    // "RUN" without a connection says so.
    w.commands()->toolButton("RUN")->trigger();
    // Exactly one message must have been recorded by now, which also shows that the buttons used
    // before raised none. The check guards the index on the next line.
    ASSERT_EQ(prompts.callsOf("message").size(), 1);
    EXPECT_EQ(prompts.callsOf("message")[0].title, "No connection open");

    // Keys that match no button do nothing; the match is exact.
    const QString before = w.rtbSQLScript()->toPlainText();
    // Wrong case, a trailing space and no key at all. The clipboard still holds "9" from the cut,
    // so a key wrongly taken for PASTE would change the script.
    w.Toolbar1_ButtonClick("paste");
    w.Toolbar1_ButtonClick("PASTE ");
    w.Toolbar1_ButtonClick(QString());
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), before);
    setClipboard(QString());
}

TEST_F(WindowTest, EditCommandsActOnTheScriptEditorOnly)
{
    frmMain &w = openWindow();
    setScript("SELECT 1\nGO\nSELECT 22\n");
    w.mnuActionParse_Click();
    clickTab("SQL 02");
    QPlainTextEdit *pane = panes().rtbStatement;
    const QString paneText = pane->toPlainText();
    ASSERT_EQ(paneText, "SELECT 22\n");
    // The statement pane has the focus and a selection of its own.
    QTextCursor paneSelection = pane->textCursor();
    // Position 0 sets the anchor and KeepAnchor extends to 6, so "SELECT" is selected in the pane.
    // A command that followed the focus would act on this selection.
    paneSelection.setPosition(0);
    paneSelection.setPosition(6, QTextCursor::KeepAnchor);
    pane->setTextCursor(paneSelection);
    pane->setFocus();

    // The editor's selection is the same word as the pane's, so the clipboard check alone cannot
    // tell the two apart. The Cut below does, because the editor's text has to change while the
    // pane's stays.
    select(0, 6);
    w.mnuEditCopy_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "SELECT");
    w.commands()->mnuEditCut->trigger();
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), " 1\nGO\nSELECT 22\n");
    w.mnuEditDelete_Click(); // the character after the caret
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "1\nGO\nSELECT 22\n");
    // The cut left the caret at 0 and Delete then took the space, so "SELECT" lands directly in
    // front of the "1".
    w.mnuEditPaste_Click();
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "SELECT1\nGO\nSELECT 22\n");
    select(6, 1);
    w.mnuEditDelete_Click(); // the selection
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "SELECT\nGO\nSELECT 22\n");

    // Puts the focus back on the pane, so that Select All has to choose the script editor by
    // itself.
    pane->setFocus();
    w.mnuEditSelectAll_Click();
    EXPECT_EQ(w.rtbSQLScript()->textCursor().selectionStart(), 0);
    EXPECT_EQ(w.rtbSQLScript()->textCursor().selectionEnd(),
              w.rtbSQLScript()->toPlainText().size());
    EXPECT_TRUE(w.commands()->mnuEditCopy->isEnabled()); // the selection notification

    // After all these commands the pane must still have its text and its own selection.
    EXPECT_EQ(pane->toPlainText(), paneText);
    EXPECT_EQ(pane->textCursor().selectedText(), "SELECT");
    QApplication::clipboard()->clear();
}

// The editor's own keys and the menu shortcuts share keys: each keystroke
// acts once.
TEST_F(WindowTest, EditKeysActOnceInTheEditor)
{
    frmMain &w = openWindow();
    w.activateWindow();
    // Menu shortcuts are matched for the active window, so without this wait the keystrokes below
    // could miss the menu and test the editor's own keys alone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.rtbSQLScript()->setFocus();
    setScript("abcdef");
    placeCaret(0);
    // Del is a menu shortcut and also a key the editor handles. If both acted, "abcdef" would
    // become "cdef" instead of "bcdef".
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_Delete);
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "bcdef");

    setClipboard("X");
    // Needed before Ctrl+P: that shortcut belongs to the Paste menu item, and a disabled item does
    // not react to its shortcut.
    w.RefreshCommandState();
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "Xbcdef");
    // Ctrl+V is the editor's own paste key and not the menu's. The caret stands after the first
    // "X", so one more paste gives "XXbcdef".
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "XXbcdef");
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "XXbcdef");
    setClipboard(QString());
}

TEST_F(WindowTest, InsertKeyTogglesOverwriteAndThePanel)
{
    frmMain &w = openWindow();
    setScript("abc");
    placeCaret(0);
    EXPECT_EQ(w.StatusPanel(1)->text(), "INS");
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_Insert);
    EXPECT_TRUE(w.rtbSQLScript()->overwriteMode());
    EXPECT_EQ(w.StatusPanel(1)->text(), "OVR");
    // In overwrite mode the typed letter replaces the "a"; in insert mode the text would be
    // "xabc".
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_X);
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "xbc");
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_Insert);
    EXPECT_FALSE(w.rtbSQLScript()->overwriteMode());
    EXPECT_EQ(w.StatusPanel(1)->text(), "INS");
    EXPECT_EQ(w.StatusPanel(2)->text(), "CAPS");

    // On "xcb" the bit 0x2 means Caps Lock and other bits such as 0x10 are ignored. For
    // "offscreen" the answer is false even with that bit set.
    EXPECT_TRUE(KeyboardIndicators::capsLockFromNative("xcb", 0x2 | 0x10));
    EXPECT_FALSE(KeyboardIndicators::capsLockFromNative("xcb", 0x10));
    EXPECT_FALSE(KeyboardIndicators::capsLockFromNative("offscreen", 0x2));
}

TEST_F(WindowTest, StatusPanelClicksGoToThePanelClick)
{
    frmMain &w = openWindow();
    // The bodies belong to the connection work; here: a click reaches it
    // without anything else happening.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(w.StatusPanel(i), Qt::LeftButton);
    EXPECT_TRUE(prompts.calls.isEmpty());
    // Clicking the INS panel must not switch the editor to overwriting as the Insert key does.
    EXPECT_EQ(w.StatusPanel(1)->text(), "INS");
}

// ---- Help and About ---------------------------------------------------------

TEST(OpenURL, PutsHttpInFrontOfAddressesWithoutIt)
{
    const struct
    {
        const char *address;
        const char *opened;
    } cases[] = {
        {"www.pellandine.com", "http://www.pellandine.com"},
        {"pellandine.com/corvalis", "http://pellandine.com/corvalis"},
        {"ftp.example.org", "http://ftp.example.org"},
        {"http://example.org/a", "http://example.org/a"},
        {"HTTP://example.org/b", "http://example.org/b"},
        {"HtTpS://example.org/c", "https://example.org/c"},
        {"https://example.org/d?x=1", "https://example.org/d?x=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        // A new recorder for each case starts with an empty list, so the count of one below
        // belongs to this address alone.
        UrlRecorder browser;
        EXPECT_TRUE(OpenURL(c.address));
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened[0].toString(), c.opened);
    }
}

TEST_F(WindowTest, AboutBoxTexts)
{
    dlgAbout about(nullptr);
    EXPECT_EQ(about.windowTitle(), "About Corvalis");
    EXPECT_EQ(about.lblTitle->text(), "Corvalis");
    EXPECT_EQ(about.lblVersion->text(), "Version 1.0.46");
    EXPECT_TRUE(about.lblTitle->font().bold());
    const QStringList parts = about.lblDescription->text().split("\r\n");
    // Three parts must exist before they are indexed. The middle one may be empty but still
    // counts, because split() keeps empty parts.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_FALSE(parts[0].isEmpty()); // legal notice
    EXPECT_TRUE(parts[1].isEmpty());  // trademarks
    EXPECT_TRUE(parts[2].startsWith("Corvalis runs SQL scripts on any ODBC connectable database"));
    EXPECT_EQ(about.cmdGotoWebsite->text(), "Go to the Pellandine website");
    EXPECT_EQ(about.cmdOK->text(), "OK");
    EXPECT_TRUE(about.cmdOK->isDefault());

    UrlRecorder browser;
    about.cmdGotoWebsite->click();
    // The icon opens the same address as the button, so two addresses are expected below.
    QTest::mouseClick(about.picIcon, Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[0], QUrl(MakerWebSite()));
    EXPECT_EQ(browser.opened[1], QUrl(MakerWebSite()));

    about.show();
    // QDialog answers Escape with reject(), which sets the result and hides the box. It is shown
    // first so that the last check means something.
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_EQ(about.result(), QDialog::Rejected);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(WindowTest, EachAboutCommandShowsAFreshBox)
{
    frmMain &w = openWindow();
    QList<QDialog *> seen;
    // Stands in for the user: it is called with each dialog the window raises and presses OK. The
    // cast holds because the commands run in this test raise the About box only.
    prompts.onDialog = [&](QDialog &d) {
        seen.append(&d);
        static_cast<dlgAbout &>(d).cmdOK->click();
    };
    w.mnuHelpAbout_Click();
    // The second box comes through the menu item, after a direct call of the handler, so both ways
    // are covered.
    w.commands()->mnuHelpAbout->trigger();
    ASSERT_EQ(prompts.callsOf("dialog").size(), 2);
    EXPECT_EQ(prompts.callsOf("dialog")[1].title, "About Corvalis");
    EXPECT_TRUE(w.findChildren<dlgAbout *>().isEmpty()); // nothing of it remains

    UrlRecorder browser;
    w.commands()->mnuHelpOnline->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl(MakerWebSite()));
}

// ---- Placement ----------------------------------------------------------------

TEST(KeepOnScreens, PlacementsOffEveryScreenComeBackToThePrimary)
{
    const QList<QRect> twoScreens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // The first 30 pixels of the primary screen are not free. A window brought back therefore
    // starts at y = 30, not at 0.
    const QRect primaryFree(0, 30, 1920, 1050);
    const struct
    {
        const char *name;
        QRect stored;
        QRect shown;
    } cases[] = {
        {"on the primary", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"on the second screen", QRect(2000, 50, 800, 600), QRect(2000, 50, 800, 600)},
        {"half off an edge", QRect(-400, 900, 800, 600), QRect(-400, 900, 800, 600)},
        {"on a screen unplugged", QRect(3500, 200, 800, 600), QRect(0, 30, 800, 600)},
        {"above every screen", QRect(100, -2000, 800, 600), QRect(0, 30, 800, 600)},
        {"too big for the primary", QRect(-5000, 0, 2500, 1400), QRect(0, 30, 1920, 1050)},
        {"first run, no size yet", QRect(0, 0, 0, 0), QRect(0, 0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A placement that overlaps a screen even partly stays: (-400, 900, 800, 600) still shows
        // 400 x 180 pixels. The second screen ends at 1920 + 1280 = 3200, so a window at 3500 is
        // moved. A size of 0 x 0 passes through unchanged.
        EXPECT_EQ(KeepOnScreens(c.stored, twoScreens, primaryFree), c.shown);
    }
}

TEST_F(WindowTest, AStoredPlacementOffEveryScreenOpensOnThePrimary)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // A screen smaller than the stored window would shrink it, and the size check at the end would
    // fail for the wrong reason.
    ASSERT_GE(free.width(), 500);
    ASSERT_GE(free.height(), 350);
    // Placements are stored as text in units of 15 to the pixel, so 7500 means 500 pixels. This
    // left edge lies 5000 pixels beyond the right edge of the free area.
    options->setWindow_Left(QString::number((free.right() + 5000) * 15));
    options->setWindow_Top("0");
    options->setWindow_Width("7500");  // 500 px
    options->setWindow_Height("5250"); // 350 px
    // The options have to be filled in before this point, because the window takes its placement
    // from them.
    window = std::make_unique<frmMain>(*options, connection, prompts);
    window->show();
    EXPECT_EQ(window->pos(), free.topLeft());
    EXPECT_EQ(window->size(), QSize(500, 350));
}

// ---- Faults mended --------------------------------------------------------------

TEST_F(WindowTest, TabClickFindsTheStatementAfterEditsAboveIt)
{
    // With this option a click on a statement's tab moves the caret to that statement in the
    // script, which is how the test reads the tracked positions.
    options->setMoveToSQLOnTabClick(true);
    frmMain &w = openWindow();
    setScript("SELECT 1\nGO\nSELECT 2\nGO\nSELECT 3\n");
    w.mnuActionParse_Click();

    // Text added above the statements, one keystroke after the other and in
    // one block, and a removal.
    placeCaret(0);
    // Sent key by key at position 0, exactly where statement 1 begins. Each keystroke must push
    // that start along instead of growing the statement upwards.
    QTest::keyClicks(w.rtbSQLScript(), "-- top");
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_Return);
    QTextCursor c = w.rtbSQLScript()->textCursor();
    // Finds the first "GO", so the block goes in between statements 1 and 2 and moves the later
    // ones without touching the first.
    c.setPosition(w.rtbSQLScript()->toPlainText().indexOf("GO"));
    c.insertText("-- after one\n");
    c.setPosition(0);
    // Removes the "-- " in front of "top", an edit that has to pull the positions back by three.
    c.setPosition(3, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    const QString text = w.rtbSQLScript()->toPlainText();
    ASSERT_EQ(text, "top\nSELECT 1\n-- after one\nGO\nSELECT 2\nGO\nSELECT 3\n");

    clickTab("SQL 02");
    // Statement 2 began at 12 when parsed. Typing added 7 characters, the block 13, and the
    // removal took 3, so it now begins at 29.
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), text.indexOf("SELECT 2"));
    clickTab("SQL 03");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), text.indexOf("SELECT 3"));
    clickTab("SQL 01");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), text.indexOf("SELECT 1"));

    // A new parse starts from the text as it is.
    w.mnuActionParse_Click();
    // Fresh positions must not be shifted again by the edits made before this parse.
    clickTab("SQL 02");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), text.indexOf("SELECT 2"));
}

namespace {

// Records the text the panel shows whenever it is painted, and makes each
// paint slow, as on a busy desktop.
class SlowPaints : public QObject
{
public:
    // The filter sees the panel's events before the panel does. Qt drops it when this object is
    // destroyed, so recording ends with the object's scope.
    explicit SlowPaints(QLabel *panel) : mPanel(panel) { panel->installEventFilter(this); }
    QStringList painted;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            // Taken at paint time, not when the text is set: a text that is replaced before the
            // panel repaints never gets into the list.
            painted.append(mPanel->text());
            QElapsedTimer busy;
            busy.start();
            // Spins for 5 ms without handling events, so the time is really lost to the painting,
            // as it would be on a slow display.
            while (busy.elapsed() < 5) {
            }
        }
        // Passes the event on; returning true would keep the label from painting at all.
        return false;
    }

private:
    QLabel *mPanel;
};

} // namespace

TEST_F(WindowTest, EachRunPaintsItsFirstNumber)
{
    connectSqlite();
    frmMain &w = openWindow();
    // A window that is not exposed gets no paint events. Handling the waiting events next keeps
    // the opening paints out of the record.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    SlowPaints paints(w.StatusPanel(0));
    QList<QStringList> paintedAtReport;
    // Each run is expected to end in one prompt. What was painted up to then is put aside and the
    // list is emptied, so the second run cannot pass on the paints of the first.
    prompts.onPrompt = [&](const PromptCall &) {
        paintedAtReport.append(paints.painted);
        paints.painted.clear();
    };
    setScript("SELECT 1");
    runScript();
    runScript();
    // One entry for each run; a further prompt or a missing one would assign the paints to the
    // wrong run.
    ASSERT_EQ(paintedAtReport.size(), 2);
    EXPECT_TRUE(paintedAtReport[0].contains("Running SQL 1 of 1"));
    // The second run is the harder one: the panel already holds text from the first, and the
    // number must still reach the display before the report.
    EXPECT_TRUE(paintedAtReport[1].contains("Running SQL 1 of 1"));
}
