// No two access keys of one menu or one dialog are the same letter: Alt and
// that letter would move the focus between them instead of choosing.
#include "WindowFixture.h"
#include "dialogs/dlgAbout.h"
#include "dialogs/dlgConnString.h"
#include "dialogs/dlgFind.h"
#include "dialogs/dlgOpenConnection.h"
#include "dialogs/dlgSQLError.h"
#include "dialogs/frmOptions.h"
#include "panes/OutputPanes.h"
#include "panes/ResultGridView.h"
#include "ui/HelpWindow.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>

using namespace cvls;
using namespace cvls::test;

namespace {

// The access key of a caption: the character after a lone "&" ("&&" is a
// plain ampersand), lower case; a null character when there is none.
QChar accessKey(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

// "key: caption, caption" for every key given to more than one caption.
QStringList clashes(const QStringList &captions)
{
    QMap<QChar, QStringList> byKey;
    for (const QString &c : captions)
        if (const QChar k = accessKey(c); !k.isNull())
            byKey[k].append(c);
    QStringList out;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        if (it->size() > 1)
            out << QString(it.key()) + QStringLiteral(": ") + it->join(QStringLiteral(", "));
    return out;
}

QStringList captionsOf(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Every caption in one window that takes an access key: buttons, frames,
// labels that pass the focus on, tabs.
QStringList captionsOf(const QWidget &window)
{
    QStringList out;
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (w->window() != &window)
            continue;
        if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            out << b->text();
        else if (const auto *g = qobject_cast<const QGroupBox *>(w))
            out << g->title();
        else if (const auto *l = qobject_cast<const QLabel *>(w); l && l->buddy())
            out << l->text();
        else if (const auto *t = qobject_cast<const QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                out << t->tabText(i);
    }
    return out;
}

class AccessKeys : public WindowTest
{
};

} // namespace

TEST(AccessKeyOf, ReadsTheCaptionAsTheToolkitDoes)
{
    EXPECT_EQ(accessKey("&Abort"), u'a');
    EXPECT_EQ(accessKey("Ignore && &Continue"), u'c');
    EXPECT_EQ(accessKey("Abort && &Rollback"), u'r');
    EXPECT_TRUE(accessKey("R&&D").isNull());
    EXPECT_TRUE(accessKey("Find...").isNull());
    EXPECT_EQ(clashes({"&Cut", "&Copy", "&Paste", "Find..."}), QStringList({"c: &Cut, &Copy"}));
}

TEST_F(AccessKeys, NoMenuOfTheWindowHasTwoAlike)
{
    frmMain &w = openWindow();
    QStringList titles = captionsOf(static_cast<QWidget &>(w));
    int menus = 0;
    for (const QAction *a : w.menuBar()->actions()) {
        titles << a->text();
        if (const QMenu *m = a->menu()) {
            ++menus;
            EXPECT_EQ(clashes(captionsOf(*m)), QStringList()) << m->title().toStdString();
        }
    }
    EXPECT_GE(menus, 6);
    // The menu bar's titles share the window's Alt keys with its controls.
    EXPECT_EQ(clashes(titles), QStringList());

    QMenu gridMenu;
    const ResultGridView *grid = w.Frame1()->lvwData;
    gridMenu.addActions({grid->actionCopy, grid->actionCopyWithHeaders, grid->actionSelectAll,
                         grid->actionExportCsv});
    EXPECT_EQ(clashes(captionsOf(gridMenu)), QStringList());
}

TEST_F(AccessKeys, NoDialogHasTwoAlike)
{
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(std::make_unique<dlgSQLError>());
    windows.push_back(std::make_unique<dlgFind>());
    windows.push_back(std::make_unique<dlgAbout>());
    windows.push_back(std::make_unique<dlgConnString>(connection));
    windows.push_back(std::make_unique<dlgOpenConnection>(*options, connection, prompts));
    windows.push_back(std::make_unique<frmOptions>(*options, prompts));
    windows.push_back(std::make_unique<HelpWindow>());
    for (const auto &window : windows) {
        const QStringList captions = captionsOf(*window);
        EXPECT_FALSE(captions.isEmpty()) << window->metaObject()->className();
        EXPECT_EQ(clashes(captions), QStringList()) << window->metaObject()->className();
    }
}
