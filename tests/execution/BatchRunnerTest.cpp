// The runner's rules, driven by a scripted prompt over a fake executor.
#include "execution/BatchRunner.h"
#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace cvls;

namespace {

// The statement text says what happens: "fail..." (and empty text) fails,
// "rows..." returns a row, "closed..." a result set without columns,
// "multi..." two result sets, anything else succeeds without rows.
class FakeExecutor : public StatementExecutor
{
public:
    QStringList seen;
    ExecOutcome Execute(QStringView sql) override
    {
        seen << sql.toString();
        ExecOutcome o;
        if (sql.isEmpty() || sql.startsWith(u"fail")) {
            o.description = QStringLiteral("failed: ") + sql.toString();
            return o;
        }
        o.ok = true;
        if (sql.startsWith(u"rows")) {
            o.results = std::make_shared<ResultSet>(QList<FieldInfo>{{QStringLiteral("a"), 10, 4}});
            o.results->setValue(0, u"1");
            o.results->finishRow();
        } else if (sql.startsWith(u"closed")) {
            o.results = std::make_shared<ResultSet>(); // no columns: closed
        } else if (sql.startsWith(u"multi")) {
            o.results = std::make_shared<ResultSet>(QList<FieldInfo>{{QStringLiteral("a"), 10, 4}});
            o.moreResults.append(std::make_shared<ResultSet>(QList<FieldInfo>{{QStringLiteral("b"), 10, 4}}));
        }
        return o;
    }
};

StatementList makeList(const QStringList &texts)
{
    StatementList list;
    for (const QString &t : texts) {
        SQLStatement s;
        s.SQLText = TextSlice(t);
        s.Status = t.isEmpty() ? ssEmpty : ssOK;
        list.append(s);
    }
    return list;
}

struct RunCase
{
    const char *name;
    QStringList statements;
    int32_t lastAction;
    QList<int32_t> answers;       // what the user leaves the prompt at, per prompt shown
    QList<int32_t> presets;       // what each shown prompt was preset to
    QList<qsizetype> promptedAt;  // statement index of each shown prompt
    qsizetype executed, successful, errors;
    bool aborted;
    QList<int32_t> statuses;      // of the list after the run
    int32_t lastActionAfter;
};

class RunnerRules : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(RunnerRules, FollowsTheChoices)
{
    const RunCase &c = GetParam();
    StatementList list = makeList(c.statements);
    FakeExecutor executor;
    int32_t last = c.lastAction;
    QList<int32_t> presets;
    QList<qsizetype> promptedAt;
    QStringList progress;
    qsizetype answer = 0;
    RunCallbacks callbacks;
    callbacks.progress = [&](qsizetype, qsizetype, const QString &text) { progress << text; };
    callbacks.prompt = [&](int32_t current, qsizetype index) {
        presets << current;
        promptedAt << index;
        return answer < c.answers.size() ? c.answers[answer++] : current;
    };

    const RunReport report = RunStatements(list, executor, last, callbacks);

    EXPECT_EQ(presets, c.presets);
    EXPECT_EQ(promptedAt, c.promptedAt);
    EXPECT_EQ(report.executed, c.executed);
    EXPECT_EQ(report.successful, c.successful);
    EXPECT_EQ(report.errors, c.errors);
    EXPECT_EQ(report.aborted, c.aborted);
    QList<int32_t> statuses;
    for (const SQLStatement &s : list)
        statuses << s.Status;
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(last, c.lastActionAfter);
    // Progress is shown for every statement reached, numbered from 1.
    ASSERT_EQ(progress.size(), executor.seen.size());
    EXPECT_EQ(progress.first(), QStringLiteral("Running SQL 1 of %1").arg(c.statements.size()));
}

const RunCase kRunCases[] = {
    {"AllSucceedSecondReturnsRows", {"ok1", "rows2", "ok3"}, eaAbort, {}, {}, {}, 3, 3, 0, false,
     {ssOK, ssRows, ssOK}, eaAbort},
    {"SecondFailsContinue", {"ok1", "fail2", "ok3"}, eaAbort, {eaContinue}, {eaAbort}, {1}, 3, 2, 1, false,
     {ssOK, ssError, ssOK}, eaContinue},
    {"SecondOfFiveFailsAbort", {"ok1", "fail2", "ok3", "ok4", "ok5"}, eaContinue, {eaAbort}, {eaContinue},
     {1}, 1, 1, 0, true, {ssOK, ssError}, eaAbort},
    {"AbortAtFirst", {"fail1", "ok2"}, eaAbort, {eaAbort}, {eaAbort}, {0}, 0, 0, 0, true, {ssError}, eaAbort},
    {"IgnoreAllAtFirstOfFour", {"fail1", "fail2", "ok3", "fail4", "fail5"}, eaAbort, {eaIgnoreAll},
     {eaAbort}, {0}, 5, 1, 4, false, {ssError, ssError, ssOK, ssError, ssError}, eaIgnoreAll},
    // Remembered Ignore All: the first failure prompts, later ones do not.
    {"RememberedIgnoreAllPromptsOnce", {"fail1", "fail2"}, eaIgnoreAll, {eaIgnoreAll}, {eaIgnoreAll}, {0}, 2,
     0, 2, false, {ssError, ssError}, eaIgnoreAll},
    // Remembered Rollback presets Abort.
    {"RememberedRollbackPresetsAbort", {"fail1"}, eaRollback, {eaAbort}, {eaAbort}, {0}, 0, 0, 0, true,
     {ssError}, eaAbort},
    // An unknown code, left as it is, is treated as continue and kept.
    {"UnknownCodeContinues", {"fail1", "ok2", "fail3"}, 7, {7, 7}, {7, 7}, {0, 2}, 3, 1, 2, false,
     {ssError, ssOK, ssError}, 7},
    // The prompt keeps the last choice: the second prompt starts from it.
    {"PromptKeepsLastChoice", {"fail1", "fail2", "fail3"}, eaAbort, {eaContinue, eaContinue, eaAbort},
     {eaAbort, eaContinue, eaContinue}, {0, 1, 2}, 2, 0, 2, true, {ssError, ssError, ssError}, eaAbort},
    // Ignore All chosen at the second failure stops prompting from the third.
    {"IgnoreAllLater", {"fail1", "fail2", "fail3", "fail4"}, eaAbort, {eaContinue, eaIgnoreAll},
     {eaAbort, eaContinue}, {0, 1}, 4, 0, 4, false, {ssError, ssError, ssError, ssError}, eaIgnoreAll},
    // A no-column result set counts as none.
    {"ClosedResultSetDropped", {"closed1"}, eaAbort, {}, {}, {}, 1, 1, 0, false, {ssOK}, eaAbort},
    // The lone empty record of a script without statements is run too.
    {"EmptyRecordRejected", {""}, eaAbort, {eaContinue}, {eaAbort}, {0}, 1, 0, 1, false, {ssError},
     eaContinue},
    // Rollback answered by a prompt means stop.
    {"RollbackAnswerAborts", {"ok1", "fail2", "ok3"}, eaContinue, {eaRollback}, {eaContinue}, {1}, 1, 1, 0,
     true, {ssOK, ssError}, eaRollback},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunnerRules, ::testing::ValuesIn(kRunCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(RunnerRecords, MessagesPanesAndResults)
{
    StatementList list = makeList({"ok1", "rows2", "fail3", "multi4"});
    FakeExecutor executor;
    int32_t last = eaContinue;
    RunCallbacks callbacks;
    callbacks.prompt = [](int32_t current, qsizetype) { return current; };
    RunStatements(list, executor, last, callbacks);

    EXPECT_EQ(list[0].Message, QStringLiteral("Ran Successfully"));
    EXPECT_EQ(list[0].Pane, opSQL);
    EXPECT_FALSE(list[0].Results);
    EXPECT_EQ(list[1].Pane, opData);
    ASSERT_TRUE(list[1].Results);
    EXPECT_EQ(list[1].Results->value(0, 0), u"1");
    EXPECT_EQ(list[2].Message, QStringLiteral("failed: fail3"));
    EXPECT_EQ(list[2].Pane, opMessage);
    EXPECT_FALSE(list[2].Results);
    EXPECT_TRUE(list[3].Message.startsWith(QStringLiteral("Ran Successfully")));
    EXPECT_TRUE(list[3].Message.contains(u'1'));
}

TEST(RunnerReport, TextIsExact)
{
    RunReport r;
    r.executed = 3;
    r.successful = 2;
    r.errors = 1;
    EXPECT_EQ(r.text(), QStringLiteral("3 SQL statements were executed.\r\n2 SQL statements were successful.\r\n"
                                       "1 SQL statements had errors."));
}
