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
            o.details.moreResults.append(std::make_shared<ResultSet>(QList<FieldInfo>{{QStringLiteral("b"), 10, 4}}));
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
    // Every result set of a statement is kept, the message stays the same.
    EXPECT_EQ(list[3].Message, QStringLiteral("Ran Successfully"));
    ASSERT_TRUE(list[3].Results);
    ASSERT_TRUE(list[3].Details);
    ASSERT_EQ(list[3].Details->moreResults.size(), 1);
    EXPECT_EQ(list[3].Details->moreResults[0]->field(0).Name, QStringLiteral("b"));
    for (const SQLStatement &s : list) {
        ASSERT_TRUE(s.Details);
        EXPECT_GE(s.Details->elapsedMs, 0);
    }
}

namespace {

// Cancel arrives at a set point: while statement cancelAt runs (the driver
// reports it cancelled, or cannot cancel and lets it finish), or while the
// prompt is up.
struct CancelCase
{
    const char *name;
    QStringList statements;
    qsizetype cancelAt;
    bool driverCancels;
    int32_t answer;
    qsizetype executed, successful, errors;
    qsizetype listSize;
    RunReport::Stop stop;
    qsizetype stoppedAt;
    const char *stopText;
};

class CancellingExecutor : public FakeExecutor
{
public:
    qsizetype cancelAt = -1;
    bool driverCancels = true;
    bool *requested = nullptr;
    qsizetype calls = 0;
    ExecOutcome Execute(QStringView sql) override
    {
        const qsizetype index = calls++;
        if (index != cancelAt)
            return FakeExecutor::Execute(sql);
        *requested = true;
        if (!driverCancels)
            return FakeExecutor::Execute(sql);
        seen << sql.toString();
        ExecOutcome o;
        o.description = QStringLiteral("HY008 canceled");
        o.details.sqlstate = QStringLiteral("HY008");
        o.details.cancelled = true;
        return o;
    }
};

class RunnerCancel : public ::testing::TestWithParam<CancelCase>
{
};

TEST_P(RunnerCancel, StopsWhereAsked)
{
    const CancelCase &c = GetParam();
    StatementList list = makeList(c.statements);
    bool requested = false;
    CancellingExecutor executor;
    executor.cancelAt = c.cancelAt;
    executor.driverCancels = c.driverCancels;
    executor.requested = &requested;
    int32_t last = eaAbort;
    int prompts = 0;
    RunCallbacks callbacks;
    callbacks.prompt = [&](int32_t, qsizetype) {
        ++prompts;
        if (c.cancelAt < 0)
            requested = true;
        return c.answer;
    };
    callbacks.stopRequested = [&] { return requested; };

    const RunReport report = RunStatements(list, executor, last, callbacks);

    EXPECT_EQ(report.executed, c.executed);
    EXPECT_EQ(report.successful, c.successful);
    EXPECT_EQ(report.errors, c.errors);
    EXPECT_TRUE(report.aborted);
    EXPECT_EQ(report.stop, c.stop);
    EXPECT_EQ(report.stoppedAt, c.stoppedAt);
    EXPECT_EQ(list.size(), c.listSize);
    EXPECT_EQ(report.stopText(), QString::fromUtf8(c.stopText));
    // A cancelled statement never asks what to do.
    if (c.cancelAt >= 0) {
        EXPECT_EQ(prompts, 0);
    }
}

const CancelCase kCancelCases[] = {
    {"DriverCancelsSecond", {"ok1", "ok2", "ok3"}, 1, true, eaAbort, 1, 1, 0, 2,
     RunReport::Stop::CancelledDuring, 1, "The run was cancelled during statement 2 of 3."},
    {"DriverCannotCancelSecond", {"ok1", "ok2", "ok3"}, 1, false, eaAbort, 2, 2, 0, 2,
     RunReport::Stop::CancelledAfter, 1, "The run was cancelled after statement 2 of 3."},
    {"CancelDuringPromptContinue", {"fail1", "ok2"}, -1, true, eaContinue, 1, 0, 1, 1,
     RunReport::Stop::CancelledAfter, 0, "The run was cancelled after statement 1 of 2."},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunnerCancel, ::testing::ValuesIn(kCancelCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(RunnerReport, AbortSaysWhereAndWhy)
{
    StatementList list = makeList({"ok1", "fail2", "ok3"});
    FakeExecutor executor;
    int32_t last = eaAbort;
    RunCallbacks callbacks;
    callbacks.prompt = [](int32_t, qsizetype) { return int32_t(eaAbort); };
    const RunReport report = RunStatements(list, executor, last, callbacks);
    EXPECT_EQ(report.stop, RunReport::Stop::Aborted);
    EXPECT_EQ(report.stopText(), QStringLiteral("The run was aborted at statement 2 of 3, which failed: failed: fail2"));
    // The counts stay the report's own: the failure that stopped the run is
    // not among them.
    EXPECT_EQ(report.errors, 0);
    RunReport finished;
    EXPECT_TRUE(finished.stopText().isEmpty());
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

namespace {

struct FailureListCase
{
    const char *name;
    QStringList statements;
    QList<int32_t> answers; // per prompt shown; none: Ignore All
    QString expected;
};

// "fail<n>" statements fail with "failed: fail<n>"; numbered from 1.
QStringList failing(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("fail%1").arg(i);
    return list;
}

const FailureListCase kFailureListCases[] = {
    {"NoFailures", {"ok1", "ok2"}, {}, {}},
    {"IgnoreAllListsEach", {"ok1", "fail2", "ok3", "fail4"}, {eaIgnoreAll},
     "Statement 2: failed: fail2\r\nStatement 4: failed: fail4"},
    {"TenThenTheRestCounted", failing(13), {eaIgnoreAll},
     "Statement 1: failed: fail1\r\nStatement 2: failed: fail2\r\nStatement 3: failed: fail3\r\n"
     "Statement 4: failed: fail4\r\nStatement 5: failed: fail5\r\nStatement 6: failed: fail6\r\n"
     "Statement 7: failed: fail7\r\nStatement 8: failed: fail8\r\nStatement 9: failed: fail9\r\n"
     "Statement 10: failed: fail10\r\nand 3 more"},
    {"ExactlyTenHasNoTail", failing(10), {eaIgnoreAll},
     "Statement 1: failed: fail1\r\nStatement 2: failed: fail2\r\nStatement 3: failed: fail3\r\n"
     "Statement 4: failed: fail4\r\nStatement 5: failed: fail5\r\nStatement 6: failed: fail6\r\n"
     "Statement 7: failed: fail7\r\nStatement 8: failed: fail8\r\nStatement 9: failed: fail9\r\n"
     "Statement 10: failed: fail10"},
    // The failure the run stopped at has its own line in the report.
    {"AbortedAtTheFirstListsNone", {"ok1", "fail2", "ok3"}, {eaAbort}, {}},
    {"ContinuedThenAborted", {"fail1", "ok2", "fail3", "ok4"}, {eaContinue, eaAbort},
     "Statement 1: failed: fail1"},
    // Only the first line of a message, and not a page of it.
    {"FirstLineOnly", {"fail with\r\nsecond line"}, {eaContinue}, "Statement 1: failed: fail with"},
    {"LongLineCut", {"fail" + QString(400, u'x')}, {eaContinue},
     "Statement 1: failed: fail" + QString(300 - 3 - 12, u'x') + "..."},
};

class RunnerFailureList : public ::testing::TestWithParam<FailureListCase>
{
};

} // namespace

TEST_P(RunnerFailureList, ListsWhatTheRunWentPast)
{
    const FailureListCase &c = GetParam();
    StatementList list = makeList(c.statements);
    FakeExecutor executor;
    int32_t last = eaAbort;
    qsizetype answer = 0;
    RunCallbacks callbacks;
    callbacks.prompt = [&](int32_t current, qsizetype) {
        return answer < c.answers.size() ? c.answers[answer++] : current;
    };
    const RunReport report = RunStatements(list, executor, last, callbacks);
    EXPECT_EQ(FailureListText(list, report), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunnerFailureList, ::testing::ValuesIn(kFailureListCases),
                         [](const auto &info) { return std::string(info.param.name); });
