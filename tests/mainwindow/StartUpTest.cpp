/*
 * Checks how the main window comes up and how it lays itself out: initial state, command line,
 * stored placement, splitter, pane commands, fonts and saving at close. Most tests obtain the
 * window from the fixture's openWindow, which shows it at 800 by 600 pixels. Tests about stored
 * placement build frmMain themselves after filling the options, because the constructor reads
 * those and openWindow's resize would overwrite them. Layout figures and stored placement are in
 * twips, 15 to a pixel, while widget geometry is in pixels, so expectations convert between the
 * two.
 */
#include "WindowFixture.h"
#include "layout/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include "layout/PaneLayout.h"
#include "mainwindow/SplitterBar.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace cvls;
using namespace cvls::test;

namespace {

// y: the pointer relative to the splitter bar's top edge, in pixels.
void sendMouse(SplitterBar *w, QEvent::Type type, int y, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    // The bar and the widget around it both report positions in their parent's coordinates, so
    // their difference is the bar's offset inside the widget. With the bar 3 pixels below the
    // widget's top edge, y = -50 becomes local -47.
    const QPointF local(5, y + w->bar().y() - w->y());
    // Qt separates the button that caused the event from those held once it has happened: a move
    // passes NoButton with the held ones, a release passes its button with none held.
    QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// The connection stays closed because no answer is queued for the connect dialog, which is why the
// status panel reports no connection.
TEST_F(WindowTest, StartsEmptyWithTheOutputHidden)
{
    frmMain &w = openWindow();
    EXPECT_EQ(w.windowTitle(), "Corvalis");
    EXPECT_EQ(w.fileName(), "##NEWFILE##");
    EXPECT_FALSE(w.isModified());
    EXPECT_TRUE(w.outputHidden());
    EXPECT_FALSE(w.isDragging());
    // An empty script is still represented by one statement with status ssEmpty, so the list has
    // an element 0 even before anything is typed.
    ASSERT_EQ(w.statements().size(), 1);
    EXPECT_EQ(w.statements()[0].Status, ssEmpty);
    EXPECT_TRUE(w.rtbSQLScript()->toPlainText().isEmpty());
    EXPECT_TRUE(w.tabs()->isHidden());
    EXPECT_TRUE(w.picSeperator()->isHidden());
    EXPECT_TRUE(w.Frame1()->isHidden());

    EXPECT_EQ(w.StatusPanel(0)->text(), "No current ODBC data connection");
    EXPECT_EQ(w.StatusPanel(0)->toolTip(), "No current ODBC data connection");
    EXPECT_EQ(w.StatusPanel(1)->text(), "INS");
    EXPECT_EQ(w.StatusPanel(2)->text(), "CAPS");

    EXPECT_EQ(w.Frame1()->radSQL->toolTip(), "Display SQL Pane - F6");
    EXPECT_EQ(w.Frame1()->radGrid->toolTip(), "Display Data Pane - F7");
    EXPECT_EQ(w.Frame1()->radMsg->toolTip(), "Display Message Pane - F8");

    // Only the editor takes the focus with the Tab key.
    EXPECT_TRUE(w.rtbSQLScript()->focusPolicy() & Qt::TabFocus);
    // findChildren descends through the whole object tree, so two groups are filtered out: widgets
    // inside the editor, and children that are windows of their own, such as popup menus.
    for (QWidget *child : w.findChildren<QWidget *>()) {
        if (child != w.rtbSQLScript() && !w.rtbSQLScript()->isAncestorOf(child)
            && child->window() == &w) {
            EXPECT_FALSE(child->focusPolicy() & Qt::TabFocus) << child->objectName().toStdString();
        }
    }
}

TEST_F(WindowTest, MenusToolbarAndCommandStateOfAnEmptyEditor)
{
    frmMain &w = openWindow();
    const struct
    {
        const char *name;
        const char *caption;
        const char *shortcut;
    } items[] = {
        {"mnuViewHideOutput", "&Hide Output Pane", "F4"},
        {"mnuViewSQLPane", "Display SQL Pane", "F9"},
        {"mnuViewGridPane", "Display Data Pane", "F11"},
        {"mnuViewMsgPane", "Display Message Pane", "F12"},
        {"mnuActionParse", "&Parse", "F8"},
        {"mnuActionRun", "&Run", "F5"},
    };
    for (const auto &i : items) {
        QAction *a = w.commands()->menuItem(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), i.caption);
        // Comparing key sequences rather than strings keeps the check independent of how the
        // platform spells a shortcut.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(i.shortcut)));
    }
    const struct
    {
        const char *key;
        const char *tip;
        // Whether the button can be checked at all, not whether it currently is; PARSE and RUN are
        // plain push buttons.
        bool check;
    } buttons[] = {
        {"PARSE", "Parse text into individual statements  F8", false},
        {"RUN", "Execute statements  F5", false},
        {"HIDE", "Do not display output panels  F4", true},
        {"PANESQL", "Flip to SQL panel  F9", true},
        {"PANEDATA", "Flip to data panel  F11", true},
        {"PANEMSG", "Flip to message panel  F12", true},
    };
    for (const auto &b : buttons) {
        QAction *a = w.commands()->toolButton(b.key);
        ASSERT_NE(a, nullptr) << b.key;
        EXPECT_EQ(a->toolTip(), b.tip);
        EXPECT_EQ(a->isCheckable(), b.check);
    }

    EXPECT_FALSE(w.commands()->menuItem("mnuActionParse")->isEnabled());
    EXPECT_FALSE(w.commands()->menuItem("mnuActionRun")->isEnabled());
    // The Parse button stays enabled on an empty editor although the menu item for the same
    // command is disabled. Run is disabled in both places, so the two Parse states have to be
    // checked separately.
    EXPECT_TRUE(w.commands()->toolButton("PARSE")->isEnabled());
    EXPECT_FALSE(w.commands()->toolButton("RUN")->isEnabled());
    EXPECT_TRUE(w.commands()->menuItem("mnuViewHideOutput")->isChecked());
    EXPECT_TRUE(w.commands()->toolButton("HIDE")->isChecked());
    for (const char *name : {"mnuViewSQLPane", "mnuViewGridPane", "mnuViewMsgPane"})
        EXPECT_FALSE(w.commands()->menuItem(name)->isChecked());

    // Typing enables Parse and Run and marks the script modified.
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_S);
    EXPECT_TRUE(w.commands()->menuItem("mnuActionParse")->isEnabled());
    EXPECT_TRUE(w.commands()->menuItem("mnuActionRun")->isEnabled());
    EXPECT_TRUE(w.commands()->toolButton("RUN")->isEnabled());
    EXPECT_TRUE(w.isModified());
    EXPECT_EQ(w.windowTitle(), "Corvalis*");
}

// The whole argument is taken as one path, spaces included and without quotes.
TEST_F(WindowTest, OpensTheScriptNamedOnTheCommandLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("my tour.sql");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written without the Text flag, so the CR LF pairs reach the disk unchanged on any platform.
    // The editor's plain text has bare line feeds, and that conversion must not mark the script as
    // modified.
    f.write("SELECT 1\r\nGO\r\n");
    f.close();

    frmMain &w = openWindow(path);
    EXPECT_EQ(w.windowTitle(), "Corvalis - my tour.sql");
    EXPECT_EQ(w.fileName(), path);
    EXPECT_FALSE(w.isModified());
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "SELECT 1\nGO\n");
    EXPECT_TRUE(prompts.calls.isEmpty());
}

// A missing file leads to the same state as no argument at all: the new-file name, the plain title
// and no message to the user.
TEST_F(WindowTest, ACommandLineThatNamesNoFileIsIgnored)
{
    frmMain &w = openWindow(QDir::tempPath() + "/no such script.sql");
    EXPECT_EQ(w.windowTitle(), "Corvalis");
    EXPECT_EQ(w.fileName(), "##NEWFILE##");
    EXPECT_TRUE(prompts.calls.isEmpty());
}

TEST_F(WindowTest, MinimumSizeAndPlacementAreRecorded)
{
    // These are twips held as strings. 3000 by 2000 is about 200 by 133 pixels, below the minimum,
    // so the window has to enlarge itself and store the enlarged size.
    options->setWindow_Left("1500");
    options->setWindow_Top("750");
    options->setWindow_Width("3000");
    options->setWindow_Height("2000");
    window = std::make_unique<frmMain>(*options, connection, prompts);
    window->show();
    EXPECT_EQ(options->Window_Width(), "6000");
    // 4400 is no multiple of 15, so the stored height is the minimum in twips and not the pixel
    // height multiplied back. 4400 / 15 = 293.3, hence the 293 pixels expected below.
    EXPECT_EQ(options->Window_Height(), "4400");
    EXPECT_GE(window->width(), 400);
    EXPECT_GE(window->height(), 293);

    window->resize(900, 700);
    // 900 * 15 = 13500 and 700 * 15 = 10500: an ordinary resize is written to the options at once,
    // without waiting for the window to close.
    EXPECT_EQ(options->Window_Width(), "13500");
    EXPECT_EQ(options->Window_Height(), "10500");
    // Compared with the actual position, since the window system may not have put the window
    // exactly where it was asked to.
    EXPECT_EQ(options->Window_Left(), QString::number(window->x() * 15));
}

TEST_F(WindowTest, AFirstStartOpensCentredAtTwoThirdsAndAMoveIsRemembered)
{
    // Nothing stored: the options hold 0 for all four.
    window = std::make_unique<frmMain>(*options, connection, prompts);
    window->show();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->geometry().size(), FirstStartPlacement(free, window->minimumSize()).size());
    // Being wider than the 400 pixel minimum shows that the stored zeros were not simply raised to
    // the minimum size.
    EXPECT_GT(window->width(), 400);
    EXPECT_TRUE(free.contains(window->frameGeometry()));

    // Moved without a change of size: the new place is stored too.
    const QSize size = window->size();
    const QPoint to = window->pos() + QPoint(-30, 20);
    window->move(to);
    // A move may be confirmed by the window system only later, so these checks retry while events
    // are processed.
    QTRY_COMPARE(options->Window_Left(), QString::number(to.x() * 15));
    QTRY_COMPARE(options->Window_Top(), QString::number(to.y() * 15));
    EXPECT_EQ(window->size(), size);
}

TEST_F(WindowTest, AMaximisedWindowKeepsTheLastNormalPlacement)
{
    frmMain &w = openWindow();
    w.resize(700, 500);
    // Copies of the stored strings from the normal state; maximising must leave the options equal
    // to them.
    const QString width = options->Window_Width();
    const QString height = options->Window_Height();
    w.showMaximized();
    // The maximised state can be set before the new size arrives, so the wait also requires the
    // window to have grown past its normal 700 pixels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized() && w.width() > 700; }, 2000));
    EXPECT_EQ(options->Window_Width(), width);
    EXPECT_EQ(options->Window_Height(), height);
    // Its layout still follows the window.
    EXPECT_EQ(w.layoutMetrics().ScaleWidth, w.centralWidget()->width() * 15);
    EXPECT_EQ(w.rtbSQLScript()->width(), twipsToPixels(w.layoutMetrics().ScaleWidth - 50));
}

TEST_F(WindowTest, LayoutIsAppliedInPixels)
{
    frmMain &w = openWindow();
    w.resize(800, 600);
    w.mnuViewHideOutput_Click();
    ASSERT_FALSE(w.outputHidden());
    const PaneGeometry &g = w.paneGeometry();
    const LayoutMetrics m = w.layoutMetrics();
    EXPECT_EQ(m.ScaleWidth, w.centralWidget()->width() * 15);
    // The separator is placed by its distance from the bottom of the layout. The same 2907 must
    // hold after the window is made taller, which is what leaves the extra height to the editor.
    EXPECT_EQ(g.picSeperator.Top, LayoutBottom(m) - 2907);
    EXPECT_EQ(w.picSeperator()->bar().y(), twipsToPixels(g.picSeperator.Top));
    EXPECT_EQ(w.picSeperator()->bar().height(), twipsToPixels(32));
    // The bar takes the mouse over the whole gap between editor and tab strip.
    EXPECT_EQ(w.picSeperator()->y(), w.rtbSQLScript()->geometry().bottom() + 1);
    // QRect::bottom() is y + height - 1, the last row inside the rectangle. The +1 above and the
    // -1 here therefore mean that the widgets touch without overlap or gap.
    EXPECT_EQ(w.picSeperator()->geometry().bottom(), w.tabs()->y() - 1);
    EXPECT_EQ(w.rtbSQLScript()->geometry(),
              QRect(0, twipsToPixels(g.rtbSQLScript.Top), twipsToPixels(g.rtbSQLScript.Width),
                    twipsToPixels(g.rtbSQLScript.Height)));
    EXPECT_EQ(w.Frame1()->y(), twipsToPixels(g.Frame1.Top));
    EXPECT_GE(w.Frame1()->y(), w.tabs()->y() + w.tabs()->tabRowHeight());
    EXPECT_FALSE(w.picSeperator()->isHidden());
    // The status bar is docked at the bottom of the client area.
    EXPECT_EQ(w.StatusBar1()->geometry().bottom(), w.centralWidget()->height() - 1);

    // Taller window: the output keeps its height, the editor grows.
    const int tabsHeight = g.tabs.Height;
    w.resize(800, 700);
    EXPECT_EQ(w.paneGeometry().tabs.Height, tabsHeight);
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, LayoutBottom(w.layoutMetrics()) - 2907);
}

TEST_F(WindowTest, SplitterDragStopsAtBothLimits)
{
    frmMain &w = openWindow();
    w.resize(800, 600);
    w.mnuViewHideOutput_Click();
    SplitterBar *bar = w.picSeperator();
    const LayoutMetrics m = w.layoutMetrics();

    // A move without a press does nothing.
    const int before = w.paneGeometry().picSeperator.Top;
    // The left button is reported as held, yet no press reached the bar, so the drag must depend
    // on the press and not on the button state of the move.
    sendMouse(bar, QEvent::MouseMove, -50, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, before);

    // The right button starts a drag just as the left one does in the next test.
    sendMouse(bar, QEvent::MouseButtonPress, 1, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(w.isDragging());
    sendMouse(bar, QEvent::MouseMove, -1000, Qt::NoButton, Qt::RightButton);
    // 1000 pixels up is 15000 twips, far beyond the editor, so the bar stops at its upper limit of
    // 1800.
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, 1800);
    // The divider is stored as a share of the client height, so it can be applied to another
    // window size: 1800 of 9000 would be 0.2.
    EXPECT_FLOAT_EQ(options->DividorPosition(), 1800.0f / float(m.ScaleHeight));
    EXPECT_EQ(w.paneGeometry().rtbSQLScript.bottom(), 1750);

    sendMouse(bar, QEvent::MouseMove, 2000, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, LayoutBottom(m) - 1800);

    sendMouse(bar, QEvent::MouseMove, -10, Qt::NoButton, Qt::RightButton);
    // sendMouse measures from where the bar is now, which is the lower limit reached by the
    // previous move. 10 pixels up from there is 10 * 15 = 150 twips.
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, LayoutBottom(m) - 1800 - 150);
    // 82 is the bar's own 32 twips plus a gap of 50, the same gap that puts the editor's bottom at
    // 1750 when the bar is at 1800.
    EXPECT_EQ(w.paneGeometry().tabs.Top, w.paneGeometry().picSeperator.Top + 82);
    sendMouse(bar, QEvent::MouseButtonRelease, 1, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(w.isDragging());
}

TEST_F(WindowTest, SplitterIsGrabbedInTheGapsBesideTheBar)
{
    frmMain &w = openWindow();
    w.resize(800, 600);
    w.mnuViewHideOutput_Click();
    SplitterBar *bar = w.picSeperator();
    // Ensures that the widget extends at least 4 pixels beyond the bar, so that there is a gap to
    // grab.
    ASSERT_GE(bar->height(), bar->bar().height() + 4);
    const int top = w.paneGeometry().picSeperator.Top;

    // Pressed on the widget's first row, above the bar: the bar follows the
    // pointer by the distance moved, without jumping to it first.
    const QPoint above(5, 0);
    // The widget moves along with the bar during a drag, so a fixed local point would drift. The
    // pointer is kept in global coordinates and mapped to local ones afresh for each move.
    const auto moveTo = [&](int globalY) {
        const QPointF local = bar->mapFromGlobal(QPointF(above.x(), globalY));
        QMouseEvent e(QEvent::MouseMove, local, QPointF(above.x(), globalY), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &e);
    };
    const int pressedAt = bar->mapToGlobal(above).y();
    QTest::mousePress(bar, Qt::LeftButton, {}, above);
    ASSERT_TRUE(w.isDragging());
    moveTo(pressedAt);
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, top);
    moveTo(pressedAt - 20);
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, top - 300);
    // Distances count from the press and do not add up: after 20 pixels up (300 twips), a pointer
    // 10 pixels above the press gives 150, not 450.
    moveTo(pressedAt - 10);
    EXPECT_EQ(w.paneGeometry().picSeperator.Top, top - 150);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, above);
    EXPECT_FALSE(w.isDragging());
}

TEST_F(WindowTest, ViewCommandsShowHideAndSelectPanes)
{
    frmMain &w = openWindow();
    setScript("SELECT 1\nGO\nSELECT 2\n");
    // Parsing reveals the output on the SQL pane, which gives the commands below a visible
    // starting state.
    w.mnuActionParse_Click();
    ASSERT_FALSE(w.outputHidden());
    EXPECT_TRUE(w.commands()->menuItem("mnuViewSQLPane")->isChecked());
    EXPECT_TRUE(w.commands()->toolButton("PANESQL")->isChecked());
    EXPECT_FALSE(w.commands()->toolButton("HIDE")->isChecked());

    w.Toolbar1_ButtonClick("HIDE");
    EXPECT_TRUE(w.outputHidden());
    EXPECT_TRUE(w.tabs()->isHidden());
    EXPECT_TRUE(w.commands()->menuItem("mnuViewHideOutput")->isChecked());
    EXPECT_TRUE(w.commands()->toolButton("HIDE")->isChecked());
    // Hidden: no Display item checked, no pane button pressed.
    for (const char *name : {"mnuViewSQLPane", "mnuViewGridPane", "mnuViewMsgPane"})
        EXPECT_FALSE(w.commands()->menuItem(name)->isChecked());
    EXPECT_FALSE(w.commands()->toolButton("PANESQL")->isChecked());

    w.mnuViewMsgPane_Click();
    EXPECT_FALSE(w.outputHidden());
    EXPECT_FALSE(w.commands()->menuItem("mnuViewHideOutput")->isChecked());
    EXPECT_TRUE(w.Frame1()->radMsg->isChecked());
    EXPECT_EQ(statementPaneText(), "Successfully parsed");
    EXPECT_TRUE(w.commands()->menuItem("mnuViewMsgPane")->isChecked());
    EXPECT_TRUE(w.commands()->toolButton("PANEMSG")->isChecked());

    // Pressing a pressed pane button leaves it pressed.
    QAction *paneMsg = w.commands()->toolButton("PANEMSG");
    // trigger() flips a checkable action, so the window has to set the check mark again for the
    // pane that is still showing.
    paneMsg->trigger();
    EXPECT_TRUE(paneMsg->isChecked());

    // The data pane while its button is disabled: selected, content kept.
    ASSERT_FALSE(w.Frame1()->radGrid->isEnabled());
    w.Toolbar1_ButtonClick("PANEDATA");
    EXPECT_TRUE(w.Frame1()->radGrid->isChecked());
    EXPECT_EQ(statementPaneText(), "Successfully parsed");
    EXPECT_FALSE(w.Frame1()->rtbStatement->isHidden());
    EXPECT_TRUE(w.commands()->toolButton("PANEDATA")->isChecked());

    w.mnuViewSQLPane_Click();
    // The first statement's text keeps its line break but not the GO line that ends it.
    EXPECT_EQ(statementPaneText(), "SELECT 1\n");
    EXPECT_TRUE(w.commands()->menuItem("mnuViewSQLPane")->isChecked());
}

TEST_F(WindowTest, FontIsSharedByBothPanesAndFollowsChanges)
{
    frmMain &w = openWindow();
    // The object returned here is the live font of the options. Changing it must reach both panes
    // of the open window without a further call.
    auto font = options->Font();
    font->setName(QStringLiteral("DejaVu Serif"));
    font->setSize(14);
    EXPECT_EQ(w.rtbSQLScript()->font().family(), "DejaVu Serif");
    EXPECT_EQ(w.Frame1()->rtbStatement->font().family(), "DejaVu Serif");
    EXPECT_DOUBLE_EQ(w.Frame1()->rtbStatement->font().pointSizeF(), 14.0);
}

TEST_F(WindowTest, SettingsAreSavedAtCloseAndAFailureIsShownOnce)
{
    QTemporaryDir dir;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    // Replaces the fixture's read-only options, which would not do for a test of saving. It is
    // created after the variable is set, so that the private folder is the one in use.
    options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadWrite);
    {
        frmMain &w = openWindow();
        w.resize(700, 500);
        EXPECT_TRUE(w.close());
    }
    EXPECT_TRUE(prompts.calls.isEmpty());
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A settings folder that cannot be created: one message, the window still closes.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is a regular file, so creating the folder fails even for a user whom
    // permissions would not stop.
    qputenv("XDG_CONFIG_HOME", dir.filePath("blocker/config").toLocal8Bit());
    options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadWrite);
    {
        frmMain &w = openWindow();
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.isVisible());
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].text, "Unable to create the registry key");
    EXPECT_EQ(prompts.calls[0].buttons, PromptButtons::Ok);
    // The window was built on these options, so it is destroyed before them.
    window.reset();
    options.reset(); // its own last save attempt only prints
}

TEST_F(WindowTest, SplitterStartsFromTheStoredDividerPosition)
{
    const struct
    {
        float position;
        // A share of 0.4 is used as stored, while 0 and 0.97 are not accepted and fall back to the
        // middle, 0.5.
        double expectedShare; // of the client height
    } cases[] = {{0.4f, 0.4}, {0.0f, 0.5}, {0.97f, 0.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        // Set again in each round because a window writes its own size and divider back to the
        // same options.
        options->setWindow_Width("12000");
        options->setWindow_Height("9000");
        options->setDividorPosition(c.position);
        // Placed before the window is first shown, from its stored size.
        frmMain w(*options, connection, prompts);
        const LayoutMetrics m = w.layoutMetrics();
        EXPECT_EQ(m.ScaleHeight, w.centralWidget()->height() * 15);
        // 9000 twips is 600 pixels for the window; menu, toolbar and the like may take up to 100
        // of them, or 1500 twips, from the client area.
        EXPECT_GT(m.ScaleHeight, 9000 - 1500);
        EXPECT_LE(m.ScaleHeight, 9000);
        // One twip of tolerance covers rounding to whole twips: with a client height of 8400, a
        // share of 0.4 gives 3360.
        EXPECT_NEAR(w.paneGeometry().picSeperator.Top, c.expectedShare * m.ScaleHeight, 1.0);
    }
}
