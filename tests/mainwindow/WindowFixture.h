#pragma once

// A main window on private settings, a closed or SQLite connection and
// scripted prompts.

#include "execution/Connection.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/ScriptFontBinding.h"
#include "mainwindow/frmMain.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "support/GtestTry.h"
#include "support/OdbcSandbox.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace cvls::test {

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallDefaultScriptFont();
        options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadOnly);
    }

    frmMain &openWindow(const QString &commandLine = {})
    {
        window = std::make_unique<frmMain>(*options, connection, prompts, commandLine);
        window->resize(800, 600);
        window->show();
        // Becoming active runs Connect once; with no answer queued the
        // dialog is cancelled and the connection left as it is.
        EXPECT_TRUE(QTest::qWaitFor([this] { return prompts.connectShowings > 0; }))
            << "the first activation did not connect";
        return *window;
    }

    static OdbcSandbox &sandbox()
    {
        static OdbcSandbox odbc;
        return odbc;
    }

    // Opens a fresh SQLite database on the program connection.
    void connectSqlite()
    {
        QString error;
        ASSERT_TRUE(connection.Open(OdbcSandbox::sqliteConnectionString(
                                        sandbox().newSqliteDatabase()),
                                    {}, {}, &error))
            << error.toStdString();
    }

    // Runs the script as F5 does and waits until the run has ended (its
    // report answered, its tabs built).
    void runScript()
    {
        window->mnuActionRun_Click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isRunning(); }, 60000))
            << "the run did not end";
    }

    void setScript(const QString &text)
    {
        window->rtbSQLScript()->setPlainText(text);
    }

    void select(qsizetype start, qsizetype length)
    {
        QTextCursor c = window->rtbSQLScript()->textCursor();
        c.setPosition(int(start));
        c.setPosition(int(start + length), QTextCursor::KeepAnchor);
        window->rtbSQLScript()->setTextCursor(c);
    }

    void placeCaret(qsizetype pos)
    {
        QTextCursor c = window->rtbSQLScript()->textCursor();
        c.setPosition(int(pos));
        window->rtbSQLScript()->setTextCursor(c);
    }

    StatementTabStrip &tabs() { return *window->tabs(); }
    OutputPanes &panes() { return *window->Frame1(); }

    QStringList captions()
    {
        QStringList out;
        for (int i = 0; i < tabs().count(); ++i)
            out.append(tabs().caption(i));
        return out;
    }

    // Clicks the tab with this caption, as the user does.
    void clickTab(const QString &caption)
    {
        for (int i = 0; i < tabs().count(); ++i) {
            if (tabs().caption(i) == caption) {
                tabs().select(i);
                return;
            }
        }
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }

    QString selectedCaption() { return tabs().caption(tabs().selectedIndex()); }
    QString statementPaneText() { return panes().rtbStatement->toPlainText(); }
    QString statusText() { return window->StatusPanel(0)->text(); }

    std::unique_ptr<clsAppOptions> options;
    Connection connection;
    ScriptedPrompts prompts;
    std::unique_ptr<frmMain> window;
};

// n statements "SELECT i" separated by GO lines.
inline QString numberedScript(int n)
{
    QString s;
    for (int i = 1; i <= n; ++i)
        s += QStringLiteral("SELECT %1\nGO\n").arg(i);
    return s;
}

// The three lines of the Execution Report.
inline QString report(int executed, int successful, int errors)
{
    return QStringLiteral("%1 SQL statements were executed.\r\n%2 SQL statements were successful."
                          "\r\n%3 SQL statements had errors.")
        .arg(executed)
        .arg(successful)
        .arg(errors);
}

} // namespace cvls::test
