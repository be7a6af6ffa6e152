/*
 * Builds the main window, starts it up, follows its size and shuts it down. The constructor makes
 * the controls, then the parts that are given references to them, then the wiring, and calls
 * StartUp last, since each step uses pointers set by an earlier one. Until StartUp sets
 * mInitialized, SizeChanged does nothing, so placing the window neither arranges half-built panes
 * nor overwrites the saved placement. Later moves, resizes and state changes meet in SizeChanged,
 * which also records the normal placement in the options. Closing first ends the run, then asks
 * the document, then saves those options.
 */
#include "mainwindow/frmMain.h"

#include "common/AppError.h"
#include "layout/WindowPlacement.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/SchemaDock.h"
#include "mainwindow/ScriptFontBinding.h"
#include "mainwindow/SplitterBar.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"
#include "ui/ScriptEditor.h"
#include "ui/WindowMoves.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindowStateChangeEvent>

namespace cvls {

frmMain::frmMain(clsAppOptions &options, Connection &connection, Prompts &prompts,
                 const QString &commandLine, QWidget *parent)
    : QMainWindow(parent), mOptions(options), mConnection(connection), mPrompts(prompts)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(applicationTitle());
    createControls();
    createParts();
    wireCommands();
    StartUp(commandLine);
}

// The run is deleted here by hand, while the controls it was given still exist: they are
// descendants of the window, and the base class deletes them only after this body.
frmMain::~frmMain()
{
    // No thread outlives the window, nor uses the connection after it.
    delete mRun;
    // RefreshCommandState tests mRun before using it, so a late call finds null instead of a
    // deleted object.
    mRun = nullptr;
}

void frmMain::createControls()
{
    // The client area holds the toolbar and the status bar as well, as the
    // twip layout expects; both are docked by placeDockedBars().
    mClient = new QWidget(this);
    mClient->setObjectName(QStringLiteral("client"));
    setCentralWidget(mClient);

    mEditor = new ScriptEditor(mClient);
    mEditor->setObjectName(QStringLiteral("rtbSQLScript"));
    mEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab is typed into the script instead of moving the focus away.
    mEditor->setTabChangesFocus(false);

    mSplitter = new SplitterBar(mClient);
    mTabs = new StatementTabStrip(mClient);
    mPanes = new OutputPanes(mClient);

    mToolbar = new QToolBar(mClient);
    mCommands = new MainCommands(menuBar(), mToolbar, this);

    createStatusPanels();

    // The output area lies above the tab strip, the status bar above the
    // editor's last 50 twips.
    mPanes->raise();
    mStatusBar->raise();
    // Each raise puts a widget above its siblings, so of these three the toolbar ends on top.
    mToolbar->raise();

    connect(mSplitter, &SplitterBar::buttonDown, this, &frmMain::picSeperator_MouseDown);
    connect(mSplitter, &SplitterBar::mouseMoved, this, &frmMain::picSeperator_MouseMove);
    connect(mSplitter, &SplitterBar::buttonUp, this, &frmMain::picSeperator_MouseUp);
    // Selection, caret and undo state are inputs of the command state, so each of these signals
    // computes it anew.
    connect(mEditor, &QPlainTextEdit::selectionChanged, this, &frmMain::RefreshCommandState);
    connect(mEditor, &QPlainTextEdit::cursorPositionChanged, this,
            &frmMain::RefreshCommandState);
    connect(mEditor, &QPlainTextEdit::undoAvailable, this, &frmMain::RefreshCommandState);
    connect(mEditor, &QPlainTextEdit::redoAvailable, this, &frmMain::RefreshCommandState);
    mPanes->setPrompts(&mPrompts);
}

void frmMain::createStatusPanels()
{
    mStatusBar = new QStatusBar(mClient);
    mStatusBar->setObjectName(QStringLiteral("StatusBar1"));
    mStatusBar->setSizeGripEnabled(false);
    const QString texts[] = {QString(), QStringLiteral("INS"), QStringLiteral("CAPS")};
    const QString keys[] = {QStringLiteral("ConnString"), QStringLiteral("Insert"),
                            QStringLiteral("CapsLock")};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(texts[i], mStatusBar);
        panel->setObjectName(keys[i]);
        panel->setContentsMargins(4, 0, 4, 0);
        mStatusPanels[i] = panel;
        if (i == 0) {
            // A long connection text is cut, never widening the window.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            mStatusBar->addWidget(panel, 1);
        } else {
            panel->setAlignment(Qt::AlignCenter);
            // The width is measured from the first text, so the panel keeps its size if the label
            // is emptied later. The extra 16 pixels cover the two 4-pixel margins and leave 8 to
            // spare.
            panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(texts[i]) + 16);
            mStatusBar->addPermanentWidget(panel);
        }
    }
}

void frmMain::createParts()
{
    // The order matters: the document takes the command set, and the run takes the connection part
    // made just before it.
    mDocument = new ScriptDocument(*mEditor, mOptions, mPrompts, *mCommands, *this);
    mConnectionPart = new ConnectionController(mConnection, mOptions, mPrompts,
                                               *mStatusPanels[0], *this);
    // The hooks capture the window, not values, so each call sees the state of that moment, such
    // as the current mOutputHidden.
    RunController::Hooks hooks;
    hooks.outputHidden = [this] { return mOutputHidden; };
    hooks.showOutput = [this] { showOutput(); };
    hooks.refreshCommands = [this] { RefreshCommandState(); };
    // A script without a file of its own yields an empty path instead of its placeholder name,
    // which is what SplitWindowScript expects for a new script.
    hooks.scriptPath = [this] {
        const QString file = mDocument->fileName();
        return file == ScriptDocument::kNewFileName ? QString() : file;
    };
    mRun = new RunController({*mEditor, *mTabs, *mPanes, *mStatusBar, *mStatusPanels[0], *this},
                             std::move(hooks), *mConnectionPart, mOptions, mPrompts);
    // A run holds the statement list and the connection until it ends.
    const auto idle = [this] { return !mRun->isRunning(); };
    // The test reads mRun when it is called, so it is handed out only now that the run exists.
    mDocument->setMayReplaceText(idle);
    mConnectionPart->setMayUseConnection(idle);
    connect(mDocument, &ScriptDocument::changed, this, [this] {
        UpdateCaption();
        RefreshCommandState();
    });
    connect(mConnectionPart, &ConnectionController::changed, this, &frmMain::RefreshCommandState);
    connect(mRun, &RunController::runFinished, this, &frmMain::runFinished);
    createHistoryPanel();
    mSchema = new SchemaDock(*this, *mClient, *mEditor, *mConnectionPart, mOptions, [this] { SizeChanged(); });
    connect(mRun, &RunController::runFinished, mSchema, &SchemaDock::followConnection);
    if (QMenu *view = mCommands->menu(QStringLiteral("mnuView"))) {
        view->addSeparator();
        view->addAction(mSchema->viewAction());
    }
}

void frmMain::UpdateCaption()
{
    setWindowTitle(mDocument->caption());
}

// ---- Start-up ------------------------------------------------------------

void frmMain::StartUp(const QString &commandLine)
{
    // Start-up happens once; a second call leaves the window as it is.
    if (mInitialized)
        return;
    // The options object was created, and loaded, before this window.
    mDocument->setIgnoringChanges(true);
    // The flag and the check mark of the menu item are set together, before the command state is
    // computed from the flag.
    mOutputHidden = true;
    mCommands->mnuViewHideOutput->setChecked(true);
    mDragging = false;
    RefreshCommandState();
    mFontBinding = std::make_unique<ScriptFontBinding>(
        mOptions.Font(), QList<QWidget *>{mEditor, mPanes->rtbStatement});
    applyEditorOptions();

    // The order is needed: placeWindow replaces mGeometry as a whole and docks the bars, so a
    // splitter position set earlier would be lost.
    placeWindow();
    mSchema->restore();
    placeSplitterAtStart();
    // The recent-file items arrive with the File menu.
    mDocument->OpenFirstScript(commandLine);
    UpdateCaption();
    setTabOrder();
    createKeyboardShortcuts();
    // From here on SizeChanged takes effect. Changes stay ignored for one more step, so the whole
    // start-up, with the font and the first script, runs with them ignored.
    mInitialized = true;
    mDocument->setIgnoringChanges(false);
}

void frmMain::placeWindow()
{
    setMinimumSize(twipsToPixels(kMinWindowWidth), twipsToPixels(kMinWindowHeight));
    // The options keep the placement as text in twips; text that is not a number converts to 0.
    const auto px = [](const QString &twips) { return twipsToPixels(twips.toInt()); };
    QRect placement(px(mOptions.Window_Left()), px(mOptions.Window_Top()),
                    px(mOptions.Window_Width()), px(mOptions.Window_Height()));
    // The saved rectangle is fitted to the screens present now. Without a primary screen it is
    // used as saved.
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append(screen->geometry());
        placement = PlacementToShow(placement, screens, primary->availableGeometry(), minimumSize());
    }
    move(placement.topLeft());
    resize(placement.size());
    // A plain move causes no resize event, so moves need this call of their own to reach the saved
    // position.
    OnWindowMoved(this, [this] { SizeChanged(); });
    // Lay the hidden window out now, so the client size is known below.
    if (layout())
        layout()->activate();
    // The design follows the toolbar's real height plus 60 twips: a hint worth 420 twips gives
    // 480.
    mGeometry = PaneGeometry::design(pixelsToTwips(mToolbar->sizeHint().height()) + 60);
    placeDockedBars();
}

void frmMain::placeSplitterAtStart()
{
    // The metrics depend on the client area, so the window must have its size and its bars before
    // this.
    const LayoutMetrics m = layoutMetrics();
    mGeometry.picSeperator.Top =
        SplitterStartTop(mOptions.DividorPosition(), m.ScaleHeight, m.StatusBarHeight);
}

void frmMain::setTabOrder()
{
    // Only the script editor is reached with the Tab key.
    for (QWidget *w : mClient->findChildren<QWidget *>()) {
        // The editor's inner widgets are left alone. Elsewhere StrongFocus becomes ClickFocus, so
        // the mouse can still focus the widget, while any other policy that includes Tab, such as
        // WheelFocus, becomes NoFocus. Widgets created later are not covered.
        if (w != mEditor && !mEditor->isAncestorOf(w)
            && (w->focusPolicy() & Qt::TabFocus))
            w->setFocusPolicy(w->focusPolicy() == Qt::StrongFocus ? Qt::ClickFocus : Qt::NoFocus);
    }
    for (QToolButton *b : {mPanes->radSQL, mPanes->radGrid, mPanes->radMsg})
        b->setFocusPolicy(Qt::NoFocus);
    mEditor->setFocus();
}

bool frmMain::event(QEvent *e)
{
    // The flag is set before the call, so later activations do not bring up the connect command
    // again.
    if (e->type() == QEvent::WindowActivate && !mFirstActive) {
        mFirstActive = true;
        OnFirstActivation();
    }
    return QMainWindow::event(e);
}

void frmMain::OnFirstActivation()
{
    // After the activation has been handled, so the window is in place
    // under the dialog.
    QTimer::singleShot(0, this, &frmMain::mnuFileConnect_Click);
}

// ---- Size changes and closing ---------------------------------------------

void frmMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    SizeChanged();
}

void frmMain::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        SizeChanged();
}

void frmMain::SizeChanged()
{
    // A minimized window has no useful size to lay out or to save.
    if (isMinimized() || !mInitialized)
        return;
    // Only a normal window is recorded, so the options keep the last normal placement while the
    // window is maximized or full screen.
    if (!isMaximized() && !isFullScreen()) {
        const TwipSize size =
            EnforceMinimumSize(pixelsToTwips(width()), pixelsToTwips(height()));
        const QSize wanted(twipsToPixels(size.Width), twipsToPixels(size.Height));
        // resize() can come back here through resizeEvent. The comparison ends that: once the
        // window has the wanted size, no further resize is asked for.
        if (wanted != this->size())
            resize(wanted);
        mOptions.setWindow_Left(QString::number(pixelsToTwips(x())));
        mOptions.setWindow_Top(QString::number(pixelsToTwips(y())));
        mOptions.setWindow_Width(QString::number(size.Width));
        mOptions.setWindow_Height(QString::number(size.Height));
    }
    placeDockedBars();
    ArrangePanes(ArrangeReason::Full);
}

void frmMain::closeEvent(QCloseEvent *e)
{
    // The run is asked first; if it does not end, the document is not asked at all. A refusal by
    // either keeps the window open and the options unsaved.
    if (!mRun->endRunBeforeClosing() || !mDocument->QueryUnload()) {
        e->ignore();
        return;
    }
    e->accept();
    mRun->setClosing();
    SaveOptions();
}

void frmMain::SaveOptions()
{
    if (mOptionsSaved)
        return;
    // Set before saving, so a failed save is reported once and not tried again by a later close.
    mOptionsSaved = true;
    // The schema dock goes first, so that whatever it puts into the options is part of what Save()
    // writes.
    mSchema->remember();
    try {
        mOptions.Save();
    } catch (const AppError &e) {
        // The close has already been accepted, so a failed save is only told to the user and does
        // not keep the window open.
        mPrompts.inform(this, e.description());
    }
}

} // namespace cvls
