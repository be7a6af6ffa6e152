#include "WindowFixture.h"

#include "execution/ResultSet.h"
#include "ui/Icons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace cvls;
using namespace cvls::test;

namespace {

class ScriptCommandsWindow : public WindowTest
{
protected:
    QTemporaryDir dir;

    QString file(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QStringList tabImages()
    {
        QStringList out;
        for (int i = 0; i < tabs().count(); ++i) {
            const qint64 key = tabs().icon(i).cacheKey();
            out.append(key == TabImage("CHECK").cacheKey()   ? "CHECK"
                       : key == TabImage("GRID").cacheKey()  ? "GRID"
                       : key == TabImage("ERROR").cacheKey() ? "ERROR"
                                                             : "?");
        }
        return out;
    }
};

} // namespace

TEST_F(ScriptCommandsWindow, ParseShowsWhatIsSentAndWhereItCameFrom)
{
    file(QStringLiteral("inc.sql"), "-- from the include\r\nselect '$(who)'\r\n");
    const QString main = file(QStringLiteral("main.sql"), ":setvar who Ann\nselect 1\nGO 2\n:r inc.sql\n");
    options->setScriptCommands(true);
    frmMain &w = openWindow(main);
    ASSERT_EQ(w.rtbSQLScript()->toPlainText().left(7), ":setvar");

    w.mnuActionParse_Click();
    EXPECT_TRUE(prompts.calls.isEmpty());
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02", "SQL 03"}));
    EXPECT_EQ(tabs().toolTip(0), "main.sql, line 2, run 1 of 2\nselect 1\n");
    EXPECT_EQ(tabs().toolTip(2), "inc.sql, line 1\n-- from the include\r\nselect 'Ann'\r\n");
    clickTab("SQL 03");
    EXPECT_EQ(statementPaneText(), "-- from the include\nselect 'Ann'\n");

    // Off, the same text is plain SQL, as it always was.
    options->setScriptCommands(false);
    w.mnuActionParse_Click();
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02"}));
    EXPECT_EQ(tabs().toolTip(0), ":setvar who Ann\nselect 1\n");
}

TEST_F(ScriptCommandsWindow, ACommandThatCannotBeFollowedIsExplained)
{
    options->setScriptCommands(true);
    frmMain &w = openWindow();
    setScript("select 1\nGO\nselect 2");
    w.mnuActionParse_Click();
    ASSERT_EQ(captions().size(), 2);

    setScript("select 1\nGO\n:r nowhere/missing.sql\n");
    w.mnuActionParse_Click();
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].title, "Script Commands");
    EXPECT_TRUE(prompts.calls[0].text.startsWith("Cannot include \"nowhere/missing.sql\" at Untitled, line 3:"))
        << prompts.calls[0].text.toStdString();
    // The last parse stays as it was.
    EXPECT_EQ(captions().size(), 2);
    EXPECT_EQ(w.statements()[1].SQLText.toString(), "select 2");
}

TEST_F(ScriptCommandsWindow, RunFailsAnUndefinedVariableUnsentAndFollowsOnError)
{
    connectSqlite();
    options->setScriptCommands(true);
    frmMain &w = openWindow();
    setScript(":on error ignore\n"
              "create table t(a)\nGO\n"
              "insert into t values ($(v))\nGO\n"
              ":setvar v 5\n"
              "insert into t values ($(v))\nGO 2\n"
              "select count(*), sum(a) from t\n");
    runScript();

    // No error prompt: ":on error ignore" answered it; only the report.
    ASSERT_EQ(prompts.calls.size(), 1) << prompts.calls.last().title.toStdString();
    EXPECT_EQ(prompts.calls[0].title, "Execution Report");
    EXPECT_TRUE(prompts.calls[0].text.contains("1 SQL statements had errors."));
    EXPECT_EQ(tabImages(), QStringList({"CHECK", "ERROR", "CHECK", "CHECK", "GRID"}));
    EXPECT_EQ(w.statements()[1].Message, "Variable $(v) is not defined: the statement was not sent.");
    EXPECT_EQ(w.statements()[2].SQLText.toString(), "insert into t values (5)\n");
    ASSERT_TRUE(w.statements()[4].Results);
    const ResultSet &rows = *w.statements()[4].Results;
    EXPECT_EQ(rows.value(0, 0).toString(), "2");
    EXPECT_EQ(rows.value(0, 1).toString(), "10");
}
