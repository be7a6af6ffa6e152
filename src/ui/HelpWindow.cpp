/*
 * Shows the built-in help pages in a browser pane, beside a contents list and a text search.
 * Contents, search and the home button all load pages through showPage(); the browser then reports
 * the new source, which clears old search marks and moves the contents selection along. That
 * selection change comes back as a request to show a page and is ignored when the page is already
 * open. Page titles and plain texts are extracted once and cached for the whole process, so
 * contents and search work without a window. showHelpWindow() keeps at most one window alive
 * through its own pointer.
 */
#include "ui/HelpWindow.h"

#include "layout/WindowPlacement.h"

#include <QAction>
#include <QFile>
#include <QHash>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// The help pages live in a static library; referencing its resource
// initialiser keeps the linker from dropping them.
static void initHelpResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, which is why this function stands
    // outside cvls.
    Q_INIT_RESOURCE(cvls_help);
}

namespace cvls {

namespace {

const QString kRoot = QStringLiteral("qrc:/help/");

QString pageHtml(const QString &file)
{
    // The static page functions can run before any HelpWindow exists, so the constructor's call is
    // not enough.
    initHelpResources();
    QFile f(QStringLiteral(":/help/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

struct PageInfo
{
    QString title;
    QString text; // plain text, for the search
};

// Parses a page on first use and keeps the result. The reference points into the hash, and a later
// insertion may move its entries, so read what is needed at once, as the callers here do. A page
// that cannot be opened is cached as well, with empty title and text.
const PageInfo &pageInfo(const QString &file)
{
    static QHash<QString, PageInfo> cache;
    auto it = cache.find(file);
    if (it == cache.end()) {
        QTextDocument doc;
        doc.setHtml(pageHtml(file));
        it = cache.insert(file, {doc.metaInformation(QTextDocument::DocumentTitle), doc.toPlainText()});
    }
    return *it;
}

} // namespace

// The order here is the order of the contents list and breaks ties in the search. A page missing
// from the list appears in neither, though links can still open it.
QStringList HelpWindow::PageFiles()
{
    return {
        QStringLiteral("index.html"),
        QStringLiteral("first-five-minutes.html"),
        QStringLiteral("getting-started.html"),
        QStringLiteral("connecting.html"),
        QStringLiteral("parsing.html"),
        QStringLiteral("running.html"),
        QStringLiteral("panes.html"),
        QStringLiteral("options.html"),
        QStringLiteral("files.html"),
        QStringLiteral("cvls-run.html"),
        QStringLiteral("history.html"),
        QStringLiteral("schema.html"),
        QStringLiteral("shortcuts.html"),
    };
}

QString HelpWindow::PageTitle(const QString &file)
{
    return pageInfo(file).title;
}

QStringList HelpWindow::PagesContaining(const QString &words)
{
    // The words are searched as one phrase, not one by one, and may match inside a longer word.
    const QString needle = words.simplified();
    QStringList found;
    if (needle.isEmpty())
        return found;
    QHash<QString, qsizetype> hits;
    for (const QString &file : PageFiles()) {
        // The plain text keeps line breaks of <pre> blocks; compare on
        // single blanks so a phrase matches across them.
        const qsizetype n = pageInfo(file).text.simplified().count(needle, Qt::CaseInsensitive);
        if (n > 0) {
            found << file;
            hits.insert(file, n);
        }
    }
    // The page that says most about it first; the contents order otherwise.
    std::stable_sort(found.begin(), found.end(),
        [&hits](const QString &a, const QString &b) { return hits.value(a) > hits.value(b); });
    return found;
}

HelpWindow::HelpWindow(QWidget *parent)
    : QMainWindow(parent)
{
    initHelpResources();
    setWindowTitle(QStringLiteral("Corvalis Help"));
    resize(900, 620);

    mBrowser = new QTextBrowser;
    mBrowser->setOpenExternalLinks(true);
    // A default style sheet affects only HTML loaded after it is set, so this comes before the
    // first showPage().
    mBrowser->document()->setDefaultStyleSheet(QStringLiteral(
        "pre { margin-left: 16px; } td, th { padding: 3px; } h1 { margin-bottom: 8px; }"));

    mContents = new QListWidget;
    for (const QString &file : PageFiles()) {
        auto *item = new QListWidgetItem(PageTitle(file), mContents);
        // The file name travels with the item; the page lookup and syncContents() rely on it, not
        // on the visible title.
        item->setData(Qt::UserRole, file);
    }

    mSearchBox = new QLineEdit;
    mSearchBox->setPlaceholderText(QStringLiteral("Word to find, then Enter"));
    mSearchBox->setClearButtonEnabled(true);
    mResults = new QListWidget;
    auto *searchPage = new QWidget;
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(mSearchBox);
    searchLayout->addWidget(mResults);

    mSide = new QTabWidget;
    mSide->addTab(mContents, QStringLiteral("&Contents"));
    mSide->addTab(searchPage, QStringLiteral("&Search"));

    auto *splitter = new QSplitter;
    splitter->addWidget(mSide);
    splitter->addWidget(mBrowser);
    splitter->setStretchFactor(1, 1);
    // The two widths add up to the 900 pixels set above; extra width goes to the browser through
    // the stretch factor.
    splitter->setSizes({230, 670});
    setCentralWidget(splitter);

    auto *toolbar = addToolBar(QStringLiteral("Navigation"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mBack = toolbar->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("&Back"));
    mBack->setShortcut(QKeySequence::Back);
    // Back and Forward start disabled and follow the browser's history signals connected below.
    mBack->setEnabled(false);
    mForward = toolbar->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("&Forward"));
    mForward->setShortcut(QKeySequence::Forward);
    mForward->setEnabled(false);
    mHome = toolbar->addAction(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("C&ontents"));
    mHome->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    auto *findAction = new QAction(this);
    findAction->setShortcut(QKeySequence::Find);
    // The action has no button, so it must be added to the window for its shortcut to work.
    addAction(findAction);

    connect(mBack, &QAction::triggered, mBrowser, &QTextBrowser::backward);
    connect(mForward, &QAction::triggered, mBrowser, &QTextBrowser::forward);
    connect(mHome, &QAction::triggered, this, [this] { showPage(QStringLiteral("index.html")); });
    connect(mBrowser, &QTextBrowser::backwardAvailable, mBack, &QAction::setEnabled);
    connect(mBrowser, &QTextBrowser::forwardAvailable, mForward, &QAction::setEnabled);
    connect(mBrowser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        // The marks refer to positions in the previous page's text, so they are dropped with it.
        mBrowser->setExtraSelections({});
        syncContents(url.fileName());
    });
    connect(mContents, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // Ends the loop with syncContents(): after a link is followed, the newly selected item
        // already names the open page. fileName() leaves out the anchor, so a link into the middle
        // of a page is not replaced by a jump to its top.
        if (item && item->data(Qt::UserRole).toString() != mBrowser->source().fileName())
            showPage(item->data(Qt::UserRole).toString());
    });
    connect(mSearchBox, &QLineEdit::returnPressed, this, [this] { search(mSearchBox->text()); });
    connect(mResults, &QListWidget::itemActivated, this, &HelpWindow::showSearchResult);
    connect(mResults, &QListWidget::itemClicked, this, &HelpWindow::showSearchResult);
    connect(findAction, &QAction::triggered, this, [this] {
        mSide->setCurrentIndex(1);
        mSearchBox->setFocus();
        mSearchBox->selectAll();
    });

    // Comes after the connections, so that the first page also gets selected in the contents list.
    showPage(QStringLiteral("index.html"));
}

void HelpWindow::showPage(const QString &file)
{
    mBrowser->setSource(QUrl(kRoot + file));
}

QString HelpWindow::currentPage() const
{
    return mBrowser->source().fileName();
}

void HelpWindow::search(const QString &words)
{
    const QString needle = words.simplified();
    // search() can be called with words that are not in the box; after Enter they are equal and
    // the box is left alone.
    if (mSearchBox->text() != words)
        mSearchBox->setText(words);
    mSide->setCurrentIndex(1);
    mResults->clear();
    if (needle.isEmpty())
        return;
    const QStringList pages = PagesContaining(needle);
    if (pages.isEmpty()) {
        auto *none = new QListWidgetItem(QStringLiteral("No page contains \"%1\".").arg(needle), mResults);
        // Without flags the line cannot be selected or clicked, and it has no file name, which
        // showSearchResult() checks too.
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    for (const QString &file : pages) {
        auto *item = new QListWidgetItem(PageTitle(file), mResults);
        item->setData(Qt::UserRole, file);
        // The phrase is stored with each result, so editing the box afterwards does not change
        // what a click highlights.
        item->setData(Qt::UserRole + 1, needle);
    }
    mResults->setCurrentRow(0);
    // Selecting a row neither clicks nor activates it, so the first result is opened by hand.
    showSearchResult(mResults->item(0));
}

void HelpWindow::showSearchResult(QListWidgetItem *item)
{
    if (!item || item->data(Qt::UserRole).toString().isEmpty())
        return;
    // The page must be loaded first: highlight() searches the current document, and a page change
    // clears the marks.
    showPage(item->data(Qt::UserRole).toString());
    highlight(item->data(Qt::UserRole + 1).toString());
}

void HelpWindow::highlight(const QString &words)
{
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat format;
    format.setBackground(palette().brush(QPalette::Highlight));
    format.setForeground(palette().brush(QPalette::HighlightedText));
    QTextDocument *doc = mBrowser->document();
    // Each search starts from the previous match, whose selection find() steps past. Case is
    // ignored by default, as in PagesContaining().
    for (QTextCursor c = doc->find(words); !c.isNull(); c = doc->find(words, c))
        marks.append({c, format});
    mBrowser->setExtraSelections(marks);
    // find() looks within one text block, so a phrase that runs over a line break may give no
    // mark; the view then stays where it is.
    if (!marks.isEmpty()) {
        QTextCursor first = marks.first().cursor;
        // Collapses the cursor to the start of the match, so that an ordinary selection does not
        // cover the mark.
        first.setPosition(first.selectionStart());
        mBrowser->setTextCursor(first);
        mBrowser->ensureCursorVisible();
    }
}

void HelpWindow::syncContents(const QString &page)
{
    for (int row = 0; row < mContents->count(); ++row) {
        if (mContents->item(row)->data(Qt::UserRole).toString() == page) {
            // A page that is not listed leaves the selection as it was.
            if (mContents->currentRow() != row)
                mContents->setCurrentRow(row);
            return;
        }
    }
}

namespace {
// Over the owner, and all of it on the owner's screen, also when the owner
// sits near a corner. The frame is taken to be as thick as the owner's.
void placeNear(QWidget &window, const QWidget *parent)
{
    const QWidget *owner = parent ? parent->window() : nullptr;
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect ownerFrame = owner ? owner->frameGeometry() : screen->availableGeometry();
    // The new window has no frame to measure yet. If the owner's frame adds 10 by 40 pixels, a 900
    // by 620 window is placed as 910 by 660, and the same amount is taken off again before the
    // resize.
    const QSize frame = owner ? ownerFrame.size() - owner->size() : QSize(0, 0);
    const QRect placed = KeepInside(CentredOn(window.size() + frame, ownerFrame),
                                    screen->availableGeometry());
    window.resize(placed.size() - frame);
    // move() positions the outer frame, so the corner needs no correction.
    window.move(placed.topLeft());
}
} // namespace

HelpWindow *showHelpWindow(QWidget *parent)
{
    // QPointer turns null when the window is deleted, whether by closing it or along with its
    // parent, and the next call then builds a new one.
    static QPointer<HelpWindow> window;
    if (!window) {
        window = new HelpWindow(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Placed only when created, so asking for help again does not move a window the user has
        // arranged.
        placeNear(*window, parent);
    }
    window->show();
    // A window that is already open may lie behind others, and show() alone would not bring it
    // forward.
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace cvls
