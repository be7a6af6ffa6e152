#include "mainwindow/frmMain.h"

#include "common/AppError.h"
#include "documents/PathParts.h"
#include "execution/Connection.h"
#include "mainwindow/CommandState.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/ScriptRun.h"
#include "execution/StreamingExecutor.h"
#include "dialogs/dlgSQLError.h"
#include "ui/Prompts.h"
#include "mainwindow/ScriptFontBinding.h"
#include "mainwindow/SplitterBar.h"
#include "panes/OutputPanes.h"
#include "layout/WindowPlacement.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/ScriptEditor.h"
#include "ui/WindowMoves.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindowStateChangeEvent>

namespace cvls {

const QString frmMain::kNewFileName = QStringLiteral("##NEWFILE##");

namespace {
const QString kNoConnection = QStringLiteral("No current ODBC data connection");
} // namespace

frmMain::frmMain(clsAppOptions &options, Connection &connection, Prompts &prompts,
                 const QString &commandLine, QWidget *parent)
    : QMainWindow(parent), mOptions(options), mConnection(connection), mPrompts(prompts)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(applicationTitle());
    createControls();
    wireCommands();
    createRun();
    StartUp(commandLine);
}

frmMain::~frmMain()
{
    // No thread outlives the window, nor uses the connection after it.
    mRun.reset();
}

void frmMain::createControls()
{
    // The client area holds the toolbar and the status bar as well, as the
    // twip layout expects; both are docked by placeDockedBars().
    mClient = new QWidget(this);
    mClient->setObjectName(QStringLiteral("client"));
    setCentralWidget(mClient);

    rtbSQLScript = new ScriptEditor(mClient);
    rtbSQLScript->setObjectName(QStringLiteral("rtbSQLScript"));
    rtbSQLScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    rtbSQLScript->setTabChangesFocus(false);

    picSeperator = new SplitterBar(mClient);
    tabs = new StatementTabStrip(mClient);
    Frame1 = new OutputPanes(mClient);

    Toolbar1 = new QToolBar(mClient);
    commands = new MainCommands(menuBar(), Toolbar1, this);

    StatusBar1 = new QStatusBar(mClient);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const QString texts[] = {kNoConnection, QStringLiteral("INS"), QStringLiteral("CAPS")};
    const QString keys[] = {QStringLiteral("ConnString"), QStringLiteral("Insert"),
                            QStringLiteral("CapsLock")};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(texts[i], StatusBar1);
        panel->setObjectName(keys[i]);
        panel->setContentsMargins(4, 0, 4, 0);
        StatusPanel[i] = panel;
        if (i == 0) {
            panel->setToolTip(kNoConnection);
            // A long connection text is cut, never widening the window.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            StatusBar1->addWidget(panel, 1);
        } else {
            panel->setAlignment(Qt::AlignCenter);
            panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(texts[i]) + 16);
            StatusBar1->addPermanentWidget(panel);
        }
    }

    // The output area lies above the tab strip, the status bar above the
    // editor's last 50 twips.
    Frame1->raise();
    StatusBar1->raise();
    Toolbar1->raise();

    connect(picSeperator, &SplitterBar::buttonDown, this, &frmMain::picSeperator_MouseDown);
    connect(picSeperator, &SplitterBar::mouseMoved, this, &frmMain::picSeperator_MouseMove);
    connect(picSeperator, &SplitterBar::buttonUp, this, &frmMain::picSeperator_MouseUp);
    connect(tabs, &StatementTabStrip::selected, this, [this] { tabs_Click(); });
    connect(Frame1, &OutputPanes::paneButtonClicked, this, &frmMain::PaneButton_Click);
    connect(rtbSQLScript, &QPlainTextEdit::textChanged, this, &frmMain::rtbSQLScript_Change);
    connect(rtbSQLScript->document(), &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) {
                mEditsSinceParse.record(from, removed, added);
            });
    connect(rtbSQLScript, &QPlainTextEdit::selectionChanged, this, &frmMain::RefreshCommandState);
    connect(rtbSQLScript, &QPlainTextEdit::cursorPositionChanged, this,
            &frmMain::RefreshCommandState);
    connect(rtbSQLScript, &ScriptEditor::statementMarkClicked, this, &frmMain::selectStatementTab);
    Frame1->setPrompts(&mPrompts);
}

// ---- Start-up ------------------------------------------------------------

void frmMain::StartUp(const QString &commandLine)
{
    mIgnoreChange = true;
    if (!mInitialized) {
        // The options object was created, and loaded, before this window.
        mModified = false;
        mOutputHidden = true;
        if (QAction *hide = commands->menuItem(QStringLiteral("mnuViewHideOutput")))
            hide->setChecked(true);
        mDragging = false;
        mFileName = kNewFileName;
        RefreshCommandState();
        // Help file location: set up with the help command.

        mFontBinding = std::make_unique<ScriptFontBinding>(
            mOptions.Font(), QList<QWidget *>{rtbSQLScript, Frame1->rtbStatement});
        applyEditorOptions();

        placeWindow();
        placeSplitterAtStart();
        mStatements = StatementList(1);
        CreateRecentFileMenuItems();
        mModified = false;
        OpenFirstScript(commandLine);
        setTabOrder();
        mInitialized = true;
    }
    mIgnoreChange = false;
}

void frmMain::placeWindow()
{
    setMinimumSize(twipsToPixels(kMinWindowWidth), twipsToPixels(kMinWindowHeight));
    const auto px = [](const QString &twips) { return twipsToPixels(twips.toInt()); };
    QRect placement(px(mOptions.Window_Left()), px(mOptions.Window_Top()),
                    px(mOptions.Window_Width()), px(mOptions.Window_Height()));
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append(screen->geometry());
        placement = PlacementToShow(placement, screens, primary->availableGeometry(), minimumSize());
    }
    move(placement.topLeft());
    resize(placement.size());
    OnWindowMoved(this, [this] { SizeChanged(); });
    // Lay the hidden window out now, so the client size is known below.
    if (layout())
        layout()->activate();
    mGeometry = PaneGeometry::design(pixelsToTwips(Toolbar1->sizeHint().height()) + 60);
    placeDockedBars();
}

void frmMain::placeSplitterAtStart()
{
    const LayoutMetrics m = layoutMetrics();
    mGeometry.picSeperator.Top =
        SplitterStartTop(mOptions.DividorPosition(), m.ScaleHeight, m.StatusBarHeight);
}

void frmMain::CreateRecentFileMenuItems()
{
    // The recent-file items arrive with the File menu.
}

void frmMain::setTabOrder()
{
    // Only the script editor is reached with the Tab key.
    for (QWidget *w : mClient->findChildren<QWidget *>()) {
        if (w != rtbSQLScript && !rtbSQLScript->isAncestorOf(w)
            && (w->focusPolicy() & Qt::TabFocus))
            w->setFocusPolicy(w->focusPolicy() == Qt::StrongFocus ? Qt::ClickFocus : Qt::NoFocus);
    }
    for (QToolButton *b : {Frame1->radSQL, Frame1->radGrid, Frame1->radMsg})
        b->setFocusPolicy(Qt::NoFocus);
    rtbSQLScript->setFocus();
}

bool frmMain::event(QEvent *e)
{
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
    if (isMinimized() || !mInitialized)
        return;
    if (!isMaximized() && !isFullScreen()) {
        const TwipSize size =
            EnforceMinimumSize(pixelsToTwips(width()), pixelsToTwips(height()));
        const QSize wanted(twipsToPixels(size.Width), twipsToPixels(size.Height));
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
    if (!endRunBeforeClosing()) {
        e->ignore();
        return;
    }
    if (!QueryUnload()) {
        e->ignore();
        return;
    }
    e->accept();
    mClosing = true;
    SaveOptions();
}

void frmMain::SaveOptions()
{
    if (mOptionsSaved)
        return;
    mOptionsSaved = true;
    try {
        mOptions.Save();
    } catch (const AppError &e) {
        mPrompts.inform(this, e.description());
    }
}

} // namespace cvls
