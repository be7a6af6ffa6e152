#pragma once

// The help book: the HTML pages under help/, built into the resources at
// ":/help/", shown with a contents list, back/forward and a word search.
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTextBrowser;

namespace cvls {

class HelpWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // The pages in contents order, as file names ("index.html", ...).
    static QStringList PageFiles();
    // The page's <title>; empty for a page that does not exist.
    static QString PageTitle(const QString &file);
    // The pages whose text contains the words, case ignored: the most
    // occurrences first, then in contents order.
    static QStringList PagesContaining(const QString &words);

    // Shows a page ("connecting.html", also with "#anchor").
    void showPage(const QString &file);
    // The file name of the page shown ("index.html").
    QString currentPage() const;
    // Lists the pages containing the words in the search tab and shows the
    // first with every occurrence highlighted.
    void search(const QString &words);

    QTextBrowser *browser() const { return mBrowser; }
    QListWidget *contentsList() const { return mContents; }
    QLineEdit *searchBox() const { return mSearchBox; }
    QListWidget *searchResults() const { return mResults; }
    QAction *backAction() const { return mBack; }
    QAction *forwardAction() const { return mForward; }

private:
    void showSearchResult(QListWidgetItem *item);
    void highlight(const QString &words);
    void syncContents(const QString &page);

    QTextBrowser *mBrowser = nullptr;
    QTabWidget *mSide = nullptr;
    QListWidget *mContents = nullptr;
    QLineEdit *mSearchBox = nullptr;
    QListWidget *mResults = nullptr;
    QAction *mBack = nullptr;
    QAction *mForward = nullptr;
    QAction *mHome = nullptr;
};

// Opens the help window at the contents page, or raises the one already open
// (keeping the page it shows). The window belongs to parent, is not modal, and
// is deleted when closed. Returns it.
HelpWindow *showHelpWindow(QWidget *parent);

} // namespace cvls
