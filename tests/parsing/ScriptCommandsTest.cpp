/*
 * Checks the splitting of scripts that hold command lines (:setvar, :on error, :r) and counted
 * delimiters such as GO 3. A table of scripts goes through SplitScriptWithCommands with real files
 * in a temporary folder, and each statement is compared by text, origin, error mode and failure,
 * or the thrown AppError by a part of its text. A second table splits each script twice, once with
 * an include of an empty file added, and asks for equal results. The other tests cover variable
 * uses at shifting places, origins kept after their list is gone, and very long values.
 */
#include "common/AppError.h"
#include "documents/ScriptFile.h"
#include "parsing/ScriptCommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace cvls;

namespace {

// One expected statement. The last two members have defaults, so {"select 1\n", m + "2"} is a full
// entry: no failure, and the Prompt mode.
struct Want
{
    QString text;
    QString where;           // StatementOrigin::where()
    // A failed statement still counts and keeps the use as it was written: "select $(nope)" is
    // expected with that very text and a failure naming the variable, while the "select 2" after
    // it stays good.
    QString failure = {};    // part of the failure, empty when it can be sent
    ScriptErrorMode onError = ScriptErrorMode::Prompt;
};

// Rows fill the members by position, so {} holds the place of a default on the way to a later
// member. When error is set, the statements are not looked at; with both left empty, the script
// must give no statement.
struct CommandCase
{
    const char *name;
    QString script; // main.sql
    std::vector<Want> statements;
    QString error = {}; // part of the AppError's text when the script is refused
    std::map<QString, QString> includes = {};
    QString delimiter = QStringLiteral("GO");
    bool postfix = false;
    QList<QPair<QString, QString>> vars = {};
};

// GoogleTest finds this function by its argument type and shows the text for the parameter. The
// suite below is instantiated without a name function, so its tests are only numbered and this
// name tells the rows apart.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScriptCommandsTest : public ::testing::TestWithParam<CommandCase>
{
};

// Makes the parent folders first, so a name such as sub/a.sql works in an empty folder. A failed
// ASSERT_TRUE leaves only this function, not the test that called it, which then goes on without
// the file. Such an assertion also needs the void return type.
void writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Gives the splitter the text for a :r line, so the includes in these tests are read from disk
// through LoadScriptFile.
const IncludeReader kReader = [](const QString &path) { return LoadScriptFile(path).text; };

TEST_P(ScriptCommandsTest, SplitsAsExpected)
{
    const CommandCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files must be there before the split, because the reader is called while it runs.
    for (const auto &[name, text] : c.includes)
        writeFile(dir.filePath(name), text);
    ScriptCommandOptions options;
    options.delimiter = c.delimiter;
    options.postfix = c.postfix;
    options.variables = c.vars;
    // main.sql is never written, as its text is passed in directly. The path gives the name shown
    // in origins and errors, and the folder in which a relative include such as sub/a.sql is
    // found.
    options.scriptPath = dir.filePath(QStringLiteral("main.sql"));

    StatementList list;
    if (!c.error.isEmpty()) {
        // Reaching ADD_FAILURE means the script was accepted; it records the failure and throws no
        // AppError. An exception of another type passes the catch below and fails the test as
        // well.
        try {
            SplitScriptWithCommands(list, c.script, options, kReader);
            ADD_FAILURE() << "no error, expected: " << c.error.toStdString();
        } catch (const AppError &e) {
            EXPECT_TRUE(e.description().contains(c.error)) << e.description().toStdString();
        }
        return;
    }
    const qsizetype count = SplitScriptWithCommands(list, c.script, options, kReader);
    ASSERT_EQ(count, qsizetype(c.statements.size()));
    // A script without statements still leaves one record, marked ssEmpty: :setvar and :on error
    // lines alone return 0 with a list of size 1. The size of the list can therefore not stand in
    // for the returned count.
    if (count == 0) {
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].Status, ssEmpty);
        return;
    }
    ASSERT_EQ(list.size(), count);
    for (qsizetype i = 0; i < count; ++i) {
        const Want &w = c.statements[size_t(i)];
        const SQLStatement &s = list[i];
        // The lines below read through Origin, so a missing one has to end the test here.
        ASSERT_TRUE(s.Origin) << "statement " << i;
        // Compared as std::string, which GoogleTest prints as plain text when the two differ.
        EXPECT_EQ(s.SQLText.toString().toStdString(), w.text.toStdString()) << "statement " << i;
        EXPECT_EQ(s.Origin->where().toStdString(), w.where.toStdString()) << "statement " << i;
        EXPECT_EQ(s.Origin->onError, w.onError) << "statement " << i;
        if (w.failure.isEmpty()) {
            EXPECT_TRUE(s.Origin->failure.isEmpty()) << s.Origin->failure.toStdString();
            EXPECT_EQ(s.Status, ssOK);
        } else {
            EXPECT_TRUE(s.Origin->failure.contains(w.failure)) << s.Origin->failure.toStdString();
            EXPECT_EQ(s.Status, ssError);
        }
    }
}

const QString m = QStringLiteral("main.sql, line ");

// GO 3 gives the statement above it three times, as run 1 of 3 to run 3 of 3; with postfix, "go 2"
// adds "go" and not the count. In "GO 2x" the number is not alone after the delimiter, so GO
// splits and "2x" opens the next statement. A relative include starts from the including file:
// sub/a.sql finds "b c.sql" in sub. What an included file sets stays in force after it: a.sql uses
// the tab set in "b c.sql", and an included :on error ignore still holds for the main script's
// "select 2".
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptCommandsTest,
    ::testing::Values(
        CommandCase{"NoCommandsSplitsAsWithout",
                    "select 1\r\ngo\r\nselect 2",
                    {{"select 1\r\n", m + "1"}, {"select 2", m + "3"}}},
        CommandCase{"SetvarSubstitutesAnywhere",
                    ":setvar Tab items\n:setvar who \"O'Brien \"\"Bob\"\"\"\nselect '$(who)' from $(TAB)\nGO\n",
                    {{"select 'O'Brien \"Bob\"' from items\n", m + "3"}}},
        CommandCase{"NamesIgnoreCaseAndLaterSetvarWins",
                    ":setvar n 1\nselect $(n)\ngo\n:SETVAR N 2\nselect $(N)\ngo\n",
                    {{"select 1\n", m + "2"}, {"select 2\n", m + "5"}}},
        CommandCase{"SetvarWithoutValueUndefines",
                    ":setvar n 1\n:setvar n\nselect $(n)\n",
                    {{"select $(n)\n", m + "3", "$(n)"}}},
        CommandCase{"UndefinedFailsOnlyItsStatement",
                    "select $(nope)\ngo\nselect 2",
                    {{"select $(nope)\n", m + "1", "Variable $(nope) is not defined"}, {"select 2", m + "3"}}},
        CommandCase{"CommandLineVariablesWin",
                    ":setvar db test\nuse $(db)",
                    {{"use prod", m + "2"}},
                    {},
                    {},
                    "GO",
                    false,
                    {{"DB", "prod"}}},
        CommandCase{"DollarWithoutNameStaysText",
                    "select '$(', '$( x)', '$(a b)', $",
                    {{"select '$(', '$( x)', '$(a b)', $", m + "1"}}},
        CommandCase{"ColonInsideBlockCommentIsText",
                    "/*\n:setvar x 1\n*/select 1",
                    {{"select 1", m + "3"}}},
        CommandCase{"ColonInsideStringIsText",
                    "select 'a\n:setvar x 1\n' go\n-- it's a comment\n:setvar y 2\nselect $(y)",
                    {{"select 'a\n:setvar x 1\n' ", m + "1"}, {"-- it's a comment\nselect 2", m + "4"}}},
        CommandCase{"IndentedCommandAndColonsInSql",
                    "  \t:setvar t 10:30\nselect '$(t)' as x, a::text\n",
                    {{"select '10:30' as x, a::text\n", m + "2"}}},
        CommandCase{"UnknownCommandIsRefused", "select 1\n:connect srv\n", {}, "Unknown script command \":connect\" at main.sql, line 2"},
        CommandCase{"BadOnErrorIsRefused", ":on error sometimes\n", {}, "\":on error\" takes exit or ignore, at main.sql, line 1"},
        CommandCase{"BadSetvarIsRefused", ":setvar 1x y\n", {}, "\":setvar\" needs a variable name"},
        CommandCase{"UnclosedQuoteIsRefused", ":setvar x \"abc\n", {}, "closing quote"},
        CommandCase{"OnErrorHoldsForTheStatementsAfterIt",
                    "select 1\ngo\n:on error ignore\nselect 2\ngo\n:ON ERROR EXIT\nselect 3",
                    {{"select 1\n", m + "1"},
                     {"select 2\n", m + "4", {}, ScriptErrorMode::Ignore},
                     {"select 3", m + "7", {}, ScriptErrorMode::Exit}}},
        CommandCase{"CountedDelimiterRepeats",
                    "insert into t values (1)\r\nGO 3\r\nselect 2\r\ngo\r\n",
                    {{"insert into t values (1)\r\n", m + "1, run 1 of 3"},
                     {"insert into t values (1)\r\n", m + "1, run 2 of 3"},
                     {"insert into t values (1)\r\n", m + "1, run 3 of 3"},
                     {"select 2\r\n", m + "3"}}},
        CommandCase{"CountedDelimiterWithPostfixKeepsOnlyTheDelimiter",
                    "select 1\ngo 2\nselect 2",
                    {{"select 1\ngo", m + "1, run 1 of 2"}, {"select 1\ngo", m + "1, run 2 of 2"}, {"select 2", m + "3"}},
                    {},
                    {},
                    "GO",
                    true},
        CommandCase{"CountOnlyWithTheDelimiterAlone",
                    "select 1\nGOTO 2\nGO 2x\n",
                    {{"select 1\nGOTO 2\n", m + "1"}, {"2x\n", m + "3"}}},
        CommandCase{"OtherDelimiterCounts",
                    "select 1\n; 2\nselect 2 go 2",
                    {{"select 1\n", m + "1, run 1 of 2"}, {"select 1\n", m + "1, run 2 of 2"}, {"select 2 go 2", m + "3"}},
                    {},
                    {},
                    ";"},
        CommandCase{"CountOfZeroIsRefused", "select 1\nGO 0\n", {}, "must be 1 to 100000, not 0, at main.sql, line 2"},
        CommandCase{"IncludeInPlaceWithItsOwnLines",
                    ":setvar dir sub\nselect 1\ngo\n:r $(dir)/a.sql\nselect 3",
                    {{"select 1\n", m + "2"}, {"select 2 from t\n", "sub/a.sql, line 2"}, {"select 3", m + "5"}},
                    {},
                    {{"sub/a.sql", ":r \"b c.sql\"\nselect 2 from $(tab)\ngo"}, {"sub/b c.sql", ":setvar tab t"}}},
        CommandCase{"IncludeWithoutLastLineBreakEndsItsLine",
                    ":r a.sql\nGO\nselect 2",
                    {{"select x\n", "a.sql, line 1"}, {"select 2", m + "3"}},
                    {},
                    {{"a.sql", "select x"}}},
        CommandCase{"IncludedCommandsAndCounts",
                    ":r a.sql\nselect 2",
                    {{"select 1\n", "a.sql, line 2, run 1 of 2", {}, ScriptErrorMode::Ignore},
                     {"select 1\n", "a.sql, line 2, run 2 of 2", {}, ScriptErrorMode::Ignore},
                     {"select 2", m + "2", {}, ScriptErrorMode::Ignore}},
                    {},
                    {{"a.sql", ":on error ignore\nselect 1\ngo 2\n"}}},
        CommandCase{"MissingIncludeNamesTheChain",
                    "select 1\ngo\n:r a.sql\n",
                    {},
                    "Cannot include \"b.sql\" at main.sql, line 3 -> a.sql, line 2:",
                    {{"a.sql", "select 2\n:r b.sql\n"}}},
        CommandCase{"IncludeCycleNamesTheChain",
                    ":r a.sql\n",
                    {},
                    "Include cycle: main.sql, line 1 -> a.sql, line 1 -> b.sql, line 2 -> a.sql.",
                    {{"a.sql", ":r b.sql\n"}, {"b.sql", "select 1\n:r a.sql\n"}}},
        CommandCase{"CommandsOnlyGiveNoStatement", ":setvar a 1\n:on error exit\n", {}}));

} // namespace

namespace {

// A script without includes is split without copying it; one with an
// include is copied. The two ways must agree: the same script followed by
// the include of an empty file gives the same statements.
struct SameCase
{
    const char *name;
    QString script;
    bool postfix = false;
};

class CutAndCopyAgree : public ::testing::TestWithParam<SameCase>
{
};

TEST_P(CutAndCopyAgree, SameStatementsAndOrigins)
{
    const SameCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("empty.sql")), QString());
    ScriptCommandOptions options;
    options.postfix = c.postfix;
    options.scriptPath = dir.filePath(QStringLiteral("main.sql"));
    // The added :r line must start a line of its own, so a script without a last line break gets
    // one. Both splits use this same text; otherwise the last statement of "Plain" would be
    // "select 2" in one list and "select 2\n" in the other.
    const QString script = c.script.endsWith(u'\n') || c.script.isEmpty() ? c.script : c.script + u'\n';
    StatementList cut, copied;
    const qsizetype count = SplitScriptWithCommands(cut, script, options, kReader);
    ASSERT_EQ(SplitScriptWithCommands(copied, script + QStringLiteral(":r empty.sql\n"), options, kReader), count);
    ASSERT_EQ(cut.size(), copied.size());
    // Runs over the list and not the count, so the single record left by a script of commands
    // alone is compared too.
    for (qsizetype i = 0; i < cut.size(); ++i) {
        SCOPED_TRACE(i);
        const SQLStatement &a = cut[i], &b = copied[i];
        EXPECT_EQ(a.SQLText.toString(), b.SQLText.toString());
        // Equal texts could still come from different places, so position, mode, failure and
        // source length are each compared on their own.
        EXPECT_EQ(a.SourcePos, b.SourcePos);
        EXPECT_EQ(a.Status, b.Status);
        // Both must have an origin or both lack one before either is read; without one there is
        // nothing more to compare.
        ASSERT_EQ(bool(a.Origin), bool(b.Origin));
        if (!a.Origin)
            continue;
        EXPECT_EQ(a.Origin->where(), b.Origin->where());
        EXPECT_EQ(a.Origin->onError, b.Origin->onError);
        EXPECT_EQ(a.Origin->failure, b.Origin->failure);
        EXPECT_EQ(a.Origin->sourceLength, b.Origin->sourceLength);
        // The included file is empty, so no statement may be marked as coming from it.
        EXPECT_FALSE(a.Origin->included || b.Origin->included);
    }
}

// The row with \0 inside a value needs QStringLiteral, which takes its length from the literal. A
// plain char string turned into a QString ends at the first NUL, and the rest of that script would
// be lost without notice.
const SameCase kSameCases[] = {
    {"Plain", "select 1\ngo\nselect 2"},
    {"CommandsAboveAndBetween", ":setvar t items\nselect * from $(t)\ngo\n:setvar t other\nselect * from $(t)\ngo\n"},
    {"CommandInsideAStatement", ":setvar v 1\nselect $(v)\n:setvar v 2\nfrom t\nGO\nselect $(v)\n"},
    {"CommandAfterTheLastStatement", ":setvar v 1\nselect $(v)\n:setvar v 2"},
    // What a command line holds counts for nothing: no comment, no delimiter.
    {"CommandsHoldingCommentMarksAndTheDelimiter",
     QStringLiteral(":setvar c /*\nselect '$(c)'\nGO\n:setvar d GO */ go\nselect '$(d)'\n:setvar e \"a\0b\"\nselect '$(e)'\n")},
    {"CommentsAroundCommands", "/* a */\n:setvar x 1\n/* b */ select $(x) /* c */\nGO 2\n-- x\n:on error ignore\nselect 2"},
    {"CountsWithCrLf", "select 1\r\nGO 2\r\n:setvar a 1\r\nselect $(a)\r\nGO 3"},
    {"CountsWithPostfix", "select 1\nGO 2\nselect 2\ngo\n:on error exit\nselect 3\nGO 2", true},
    {"CommandsOnly", ":setvar a 1\n:on error exit\n"},
    {"Undefined", "select $(nope)\ngo\n:setvar nope 1\nselect $(nope)"},
    // Command lines and counts next to comments and strings, as the walk
    // that removes comments meets them.
    {"CommandRightAfterACommentEnds", "/* a\n:setvar x 1\n*/\n:setvar x 2\nselect $(x) /* b */:setvar x 3\nGO\nselect $(x)"},
    {"CommandsAndCountsInAStringAcrossLines",
     "select 'a\n:setvar x 1\nGO 2\n', $(x)\nGO\n:setvar x 2\nselect $(x)\n  GO\t2\n\t:on error ignore\nselect 3"},
    {"CountsInCommentsAndAfterThem", "select 1 /*\nGO 2\n*/\nGO 2\n/* c */GO 3\nselect 2\ngo  3  \nselect 3 go 2"},
    {"LongLinesAroundCommands",
     ":setvar long_name_for_a_table items_of_the_year\nselect a, b, c, d, e, f, g from $(long_name_for_a_table)\n"
     "go 2\n:setvar long_name_for_a_table other\nselect g, o from $(long_name_for_a_table) where x = 'go'\ngo"},
};

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CutAndCopyAgree, ::testing::ValuesIn(kSameCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A use is found wherever it stands in its line (the search reads several
// characters at a time), and a long name is looked up as a short one is.
TEST(ScriptVariableUses, FoundAtEveryPlaceInALine)
{
    // Seventy characters against the single one of v. Both names are also used in the other letter
    // case, so the lookup has to ignore case for the long one too.
    const QString longName(70, u'n');
    // The padding moves the first $ from offset 7 to offset 26 of its line, one step at a time,
    // and the lone use in the last line from 0 to 19.
    for (int pad = 0; pad < 20; ++pad) {
        SCOPED_TRACE(pad);
        const QString padding(pad, u' ');
        const QString script = QStringLiteral(":setvar v 1\n:setvar ") + longName + QStringLiteral(" 22\n") + padding
            + QStringLiteral("select $(v), $(") + longName.toUpper() + QStringLiteral("), '$', $ (v), $(V)\nGO\n")
            + padding + QStringLiteral("$(v)");
        StatementList list;
        ASSERT_EQ(SplitScriptWithCommands(list, script, ScriptCommandOptions(), kReader), 2);
        // Blanks before a statement are skipped, so the text is the same for every padding. '$'
        // and "$ (v)" stay as written, because a use needs "$(" without a gap.
        EXPECT_EQ(list[0].SQLText.toString(), QStringLiteral("select 1, 22, '$', $ (v), 1\n"));
        EXPECT_EQ(list[1].SQLText.toString(), QStringLiteral("1"));
        // With no script path set, the origin reads "(script)". Command lines count as lines: two
        // :setvar lines, the select on 3, GO on 4 and the last use on 5.
        EXPECT_EQ(list[0].Origin->where(), QStringLiteral("(script), line 3"));
        EXPECT_EQ(list[1].Origin->where(), QStringLiteral("(script), line 5"));
    }
}

} // namespace

namespace {

// A statement kept on its own (a run of one, a tab) keeps its origin: the
// list it came from may be gone, whether its text was substituted or not.
TEST(ScriptOrigins, OutliveTheirList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("inc.sql")), QStringLiteral("select 'inc'\nGO\n"));
    ScriptCommandOptions options;
    options.scriptPath = dir.filePath(QStringLiteral("main.sql"));
    const QString script = QStringLiteral(
        ":setvar t items\nselect 1\nGO\n:r inc.sql\n:on error ignore\nselect * from $(t)\nGO 2\nselect $(none)\nGO\n");
    StatementList list;
    ASSERT_EQ(SplitScriptWithCommands(list, script, options, kReader), 5);
    std::vector<StatementOrigin> before;
    std::vector<StatementList> kept;
    for (const SQLStatement &s : list) {
        // The origins are taken while the list is still alive, as the values to compare with
        // later.
        before.push_back(s.Origin.value());
        kept.push_back(StatementList{s});
    }
    // The list goes before anything is compared. A kept statement that still leaned on it would be
    // read after its memory was given back.
    list = StatementList();
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        const StatementOrigin now = kept[i].front().Origin.value();
        EXPECT_EQ(now.where(), before[i].where());
        EXPECT_EQ(now.failure, before[i].failure);
        EXPECT_EQ(now.onError, before[i].onError);
        EXPECT_EQ(now.included, before[i].included);
        EXPECT_EQ(now.sourceLength, before[i].sourceLength);
    }
    // Checked against fixed values too, since origins that were wrong from the start would still
    // equal their copies in the loop above.
    EXPECT_EQ(before[1].where(), QStringLiteral("inc.sql, line 1"));
    EXPECT_EQ(before[3].where(), QStringLiteral("main.sql, line 6, run 2 of 2"));
    EXPECT_EQ(kept[3].front().SQLText.toString(), QStringLiteral("select * from items\n"));
    EXPECT_FALSE(before[4].failure.isEmpty());
}

// Values far longer than the script around them: the substituted texts
// outgrow the room first set aside for them.
TEST(ScriptVariableUses, ValuesLongerThanTheScript)
{
    // The script is about 9,300 characters long, while the 200 statements made from it hold just
    // over a million, each with its own 5000-character value.
    const QString value(5000, u'v');
    QString script = QStringLiteral(":setvar v ") + value + u'\n';
    for (int i = 0; i < 200; ++i)
        script += QStringLiteral("select '$(v)', %1\nGO\n").arg(i);
    StatementList list;
    ASSERT_EQ(SplitScriptWithCommands(list, script, ScriptCommandOptions(), kReader), 200);
    // Stops at the first difference, since one message already holds thousands of characters. The
    // value has no % in it, so the second arg call finds only %2 to replace.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(list[i].SQLText.toString(), QStringLiteral("select '%1', %2\n").arg(value).arg(i)) << i;
}

} // namespace
