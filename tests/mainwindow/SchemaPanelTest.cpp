// The schema panel and name completion in the window, on a SQLite database
// opened through the Connect dialog as a user does.
#include "WindowFixture.h"

#include "dialogs/dlgOpenConnection.h"
#include "execution/CatalogReader.h"
#include "mainwindow/SchemaDock.h"
#include "panes/SchemaPanel.h"
#include "ui/NameCompleter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDockWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>

using namespace cvls;
using namespace cvls::test;

namespace {

// Fixture for tests that need a real catalog. The helpers read the models that the tree and the
// completion popup display, so filtering, sorting and marks such as "(key)" count in the
// comparisons.
class SchemaWindow : public WindowTest
{
protected:
    // The window was given a reference to the connection and its schema reader works with it, so
    // the window must be gone before the connection closes.
    void TearDown() override
    {
        window.reset();
        connection.Close();
    }

    // A database with two tables and a view, opened by the first Connect.
    frmMain &openConnected()
    {
        const QString db = sandbox().newSqliteDatabase();
        {
            // The setup connection lives in its own block, so it no longer exists when the window
            // opens the same database file.
            Connection setup;
            QString error;
            EXPECT_TRUE(setup.Open(OdbcSandbox::sqliteConnectionString(db), {}, {}, &error)) << error.toStdString();
            // The names are chosen for the tests below: "order date" has a space and so needs
            // quotes, id is a primary key, and "ord" matches a table and the view but not
            // customers.
            for (const char *sql : {"CREATE TABLE orders (id INTEGER NOT NULL PRIMARY KEY, customer TEXT, "
                                    "\"order date\" TEXT)",
                                    "CREATE TABLE customers (cid INTEGER, name TEXT)",
                                    "CREATE VIEW order_view AS SELECT id FROM orders"})
                EXPECT_TRUE(setup.Execute(QString::fromLatin1(sql)).ok);
        }
        // Queued before openWindow, because the dialog comes up while the window opens and the
        // script must be waiting for it. The path is captured by value, so the action does not
        // depend on this function's local.
        prompts.connectActions.push_back([db](dlgOpenConnection &d) {
            d.radConnString->click();
            d.txtConnString->setPlainText(OdbcSandbox::sqliteConnectionString(db));
            d.OKButton->click();
        });
        frmMain &w = openWindow();
        EXPECT_EQ(connection.State(), Connection::adStateOpen);
        // The catalog is read while the event loop turns, so an open connection does not yet mean
        // that names are known. The tests may rely on the Ready state from here on.
        CatalogReader &reader = w.schema().reader();
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader.state() == CatalogReader::State::Ready; }, 20000))
            << reader.error().toStdString();
        return w;
    }

    // Lists the direct children of parent as displayed; the default, invalid index stands for the
    // top level.
    QStringList rows(const QModelIndex &parent = {})
    {
        QStringList out;
        QAbstractItemModel *m = window->schema().panel()->tree()->model();
        for (int r = 0; r < m->rowCount(parent); ++r)
            out.append(m->index(r, 0, parent).data().toString());
        return out;
    }

    // Finds the first child whose displayed text is exactly name, or gives an invalid index. An
    // invalid parent means the top level, so a nested lookup whose outer name is missing searches
    // the top rows instead. Look indexes up again after the filter changes.
    QModelIndex rowNamed(const QString &name, const QModelIndex &parent = {})
    {
        QAbstractItemModel *m = window->schema().panel()->tree()->model();
        for (int r = 0; r < m->rowCount(parent); ++r)
            if (m->index(r, 0, parent).data().toString() == name)
                return m->index(r, 0, parent);
        return {};
    }

    // completionModel holds only the entries that match the current prefix, not the completer's
    // whole list.
    QStringList popupItems()
    {
        QStringList out;
        QAbstractItemModel *m = window->schema().completer()->completer()->completionModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out.append(m->index(r, 0).data().toString());
        return out;
    }
};

} // namespace

// One session from start to end: each step works on the panel and the script that the step before
// it left.
TEST_F(SchemaWindow, HiddenUntilF10ThenListsExpandsFiltersAndInserts)
{
    frmMain &w = openConnected();
    SchemaDock &schema = w.schema();
    EXPECT_FALSE(schema.dock()->isVisible());
    EXPECT_EQ(schema.viewAction()->shortcut(), QKeySequence(Qt::Key_F10));
    schema.viewAction()->trigger();
    ASSERT_TRUE(schema.dock()->isVisible());
    SchemaPanel &panel = *schema.panel();
    // Focus and rows arrive through the event loop, so both are polled rather than checked at
    // once.
    QTRY_VERIFY(panel.filterBox()->hasFocus());
    QTRY_COMPARE(rows(), (QStringList{"customers", "orders", "order_view"}));

    // Opening a table reads its columns; the key is marked.
    const QModelIndex orders = rowNamed(QStringLiteral("orders"));
    panel.tree()->expand(orders);
    QTRY_COMPARE(rows(orders), (QStringList{"id (key)", "customer", "order date"}));

    // The capitals show that the filter ignores case. The result is compared without waiting, so
    // filtering must take effect inside setText.
    panel.filterBox()->setText(QStringLiteral("ORD"));
    EXPECT_EQ(rows(), (QStringList{"orders", "order_view"}));
    panel.filterBox()->clear();
    EXPECT_EQ(rows().size(), 3);

    // Enter on a column inserts its name, quoted when it needs it.
    setScript(QStringLiteral("SELECT  FROM orders"));
    // "SELECT " is seven characters long, so the caret stands between the two spaces and the
    // inserted name gets one on each side.
    placeCaret(7);
    // Both indexes are fetched afresh, since filtering and clearing have changed the rows since
    // the first lookup.
    const QModelIndex date = rowNamed(QStringLiteral("order date"), rowNamed(QStringLiteral("orders")));
    panel.tree()->setFocus();
    panel.tree()->setCurrentIndex(date);
    QTest::keyClick(panel.tree(), Qt::Key_Return);
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), QStringLiteral("SELECT \"order date\" FROM orders"));

    panel.selectTopRows(rowNamed(QStringLiteral("customers")));
    EXPECT_TRUE(w.rtbSQLScript()->toPlainText().contains(QStringLiteral("SELECT * FROM customers LIMIT 100")));
    // This table was never expanded here, so its columns may still have to be read; the clipboard
    // is therefore polled.
    panel.copyColumnList(rowNamed(QStringLiteral("customers")));
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("cid, name"));

    // A failed Connect leaves no connection: the panel empties.
    prompts.connectActions.push_back([](dlgOpenConnection &d) {
        d.radConnString->click();
        d.txtConnString->setPlainText(QStringLiteral("Driver={No Such Driver}"));
        d.OKButton->click();
    });
    w.mnuFileConnect_Click();
    // The earlier connection does not survive the failed attempt: its state is Closed, and the
    // reader follows it.
    EXPECT_EQ(connection.State(), Connection::adStateClosed);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(schema.reader().state(), CatalogReader::State::Closed);
}

TEST_F(SchemaWindow, CompletionOffersNamesAndTheColumnsOfAnAlias)
{
    frmMain &w = openConnected();
    QPlainTextEdit *editor = w.rtbSQLScript();
    NameCompleter &completer = *w.schema().completer();
    CatalogReader &reader = w.schema().reader();
    // customer is a column of orders, so its arrival shows that column names are known too, not
    // just tables and views.
    QTRY_VERIFY(reader.names().contains(QStringLiteral("customer")));
    editor->setFocus();

    // Two letters of a word.
    setScript(QStringLiteral("SELECT * FROM "));
    placeCaret(14);
    QTest::keyClicks(editor, "cu");
    QTRY_VERIFY(completer.isPopupVisible());
    // Two letters bring up both catalog names and SQL keywords, whatever their case.
    EXPECT_TRUE(popupItems().contains(QStringLiteral("customers")));
    EXPECT_TRUE(popupItems().contains(QStringLiteral("CURRENT_DATE")));
    QTest::keyClicks(editor, "sto");
    // With "custo" typed the keyword drops out, leaving the column customer and the table
    // customers.
    EXPECT_EQ(popupItems(), (QStringList{"customer", "customers"}));
    // Keys go to the popup while it is open. A single Down reaches customers, the second entry, so
    // the first one must already be current.
    QTest::keyClick(completer.completer()->popup(), Qt::Key_Down);
    QTest::keyClick(completer.completer()->popup(), Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT * FROM customers"));
    EXPECT_FALSE(completer.isPopupVisible());

    // After "alias.": the columns of the table the alias names, quoted when
    // inserted; Esc closes.
    setScript(QStringLiteral("SELECT o. FROM orders o JOIN customers c ON c.cid = o.id"));
    // "SELECT o." is nine characters long, which puts the caret right after the dot.
    placeCaret(9);
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(completer.isPopupVisible());
    // Only the columns of orders, sorted by name instead of in table order and without the key
    // mark; cid and name belong to the other alias.
    EXPECT_EQ(popupItems(), (QStringList{"customer", "id", "order date"}));
    QTest::keyClick(completer.completer()->popup(), Qt::Key_Escape);
    EXPECT_FALSE(completer.isPopupVisible());
    QTest::keyClicks(editor, "or");
    QTRY_VERIFY(completer.isPopupVisible());
    // Tab accepts the current entry without a Down first, and the typed "or" is replaced by the
    // quoted name, not kept in front of it.
    QTest::keyClick(completer.completer()->popup(), Qt::Key_Tab);
    EXPECT_TRUE(editor->toPlainText().startsWith(QStringLiteral("SELECT o.\"order date\" FROM")));

    // Not in a comment; and with the option off only Ctrl+Space offers.
    setScript(QStringLiteral("-- "));
    placeCaret(3);
    QTest::keyClicks(editor, "cu");
    EXPECT_FALSE(completer.isPopupVisible());
    // The option is changed while the window is open and must count from the next key typed.
    options->setCompleteWhileTyping(false);
    setScript(QString());
    QTest::keyClicks(editor, "cu");
    EXPECT_FALSE(completer.isPopupVisible());
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(completer.isPopupVisible());
}

TEST_F(SchemaWindow, ThePanelsVisibilityAndWidthAreRemembered)
{
    // No Connect action is queued, so the panel is shown without a connection and displays its
    // message instead of names.
    frmMain &w = openWindow();
    EXPECT_FALSE(options->SchemaPanelVisible());
    w.schema().viewAction()->trigger();
    QTRY_VERIFY(w.schema().dock()->isVisible());
    EXPECT_EQ(w.schema().panel()->statusLabel()->text(), QStringLiteral("No current ODBC data connection"));
    w.resizeDocks({w.schema().dock()}, {300}, Qt::Horizontal);
    QTRY_COMPARE(w.schema().dock()->width(), 300);
    // The editor gave up the room the panel took.
    EXPECT_LE(w.rtbSQLScript()->width(), 800 - 300);
    // The remembered values are checked after close, and the second window is built from the same
    // options object.
    w.close();
    EXPECT_TRUE(options->SchemaPanelVisible());
    EXPECT_EQ(options->SchemaPanelWidth(), 300);

    // The new window is built before the assignment destroys the old one, so for a moment both
    // share the options, connection and prompts.
    window = std::make_unique<frmMain>(*options, connection, prompts);
    window->resize(800, 600);
    window->show();
    QTRY_VERIFY(window->schema().dock()->isVisible());
    QTRY_COMPARE(window->schema().dock()->width(), 300);
}
