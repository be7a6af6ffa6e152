// The last runs the output area keeps: at most so many, at most so many
// bytes of rows, the oldest dropped first, never the current one, and a
// Parse replaced by what follows it.
#include "execution/KeptRuns.h"

#include "execution/ResultSet.h"
#include "execution/StatementExecutor.h"

#include <gtest/gtest.h>

using namespace cvls;

namespace {

// A statement whose result set holds `rows` rows of one 100-character value.
SQLStatement statementWithRows(qsizetype rows)
{
    SQLStatement s;
    s.Status = ssRows;
    auto set = std::make_shared<ResultSet>(QList<FieldInfo>{FieldInfo{QStringLiteral("v"), 0, 0}});
    const QString value(100, QLatin1Char('x'));
    for (qsizetype i = 0; i < rows; ++i) {
        set->setValue(0, value);
        set->finishRow();
    }
    set->squeeze();
    s.Results = set;
    return s;
}

KeptRun run(const QString &file, StatementList statements = StatementList(1), bool ran = true)
{
    KeptRun r;
    r.ran = ran;
    r.at = QDateTime(QDate(2026, 12, 16), QTime(14, 2, 11));
    r.scriptFile = file;
    r.statementCount = statements.size();
    r.statements = std::move(statements);
    return r;
}

QStringList files(const KeptRuns &kept)
{
    QStringList out;
    for (qsizetype i = 0; i < kept.count(); ++i)
        out << kept.at(i).scriptFile;
    return out;
}

} // namespace

TEST(KeptRuns, CaptionNamesTimeFileAndCount)
{
    EXPECT_EQ(KeptRunCaption(run(QStringLiteral("/home/u/tour.sql"), StatementList(8))),
              u"Run at 14:02:11 - tour.sql - 8 statements");
    EXPECT_EQ(KeptRunCaption(run({}, StatementList(1))), u"Run at 14:02:11 - Untitled - 1 statement");
    KeptRun parse = run(QStringLiteral("a.sql"), StatementList(1), false);
    parse.statementCount = 0;
    EXPECT_EQ(KeptRunCaption(parse), u"Parse at 14:02:11 - a.sql - 0 statements");
}

TEST(KeptRuns, AtMostSoManyRunsNewestFirst)
{
    KeptRuns kept(3, KeptRuns::kMaxBytes);
    for (const char *f : {"1", "2", "3", "4", "5"})
        kept.begin(run(QString::fromLatin1(f)));
    EXPECT_EQ(files(kept), QStringList({"5", "4", "3"}));

    // A Parse is the current entry until the next Parse or Run replaces it.
    kept.begin(run(QStringLiteral("p"), StatementList(1), false));
    EXPECT_EQ(files(kept), QStringList({"p", "5", "4"}));
    kept.begin(run(QStringLiteral("q"), StatementList(1), false));
    EXPECT_EQ(files(kept), QStringList({"q", "5", "4"}));
    kept.begin(run(QStringLiteral("6")));
    EXPECT_EQ(files(kept), QStringList({"6", "5", "4"}));

    // The default keeps five.
    KeptRuns five;
    for (int i = 1; i <= 7; ++i)
        five.begin(run(QString::number(i)));
    EXPECT_EQ(files(five), QStringList({"7", "6", "5", "4", "3"}));
}

TEST(KeptRuns, RowBytesDropTheOldestButNeverTheCurrent)
{
    const qsizetype oneRun = StatementListBytes({statementWithRows(1000)});
    ASSERT_GE(oneRun, 100 * 1000); // Latin-1: a byte a character at least
    KeptRuns kept(5, oneRun * 2 + oneRun / 2);

    // A run's rows count when it ends: it began without any.
    for (const char *f : {"1", "2"}) {
        kept.begin(run(QString::fromLatin1(f)));
        kept.finishCurrent({statementWithRows(1000)});
    }
    EXPECT_EQ(files(kept), QStringList({"2", "1"}));
    EXPECT_EQ(kept.bytes(), 2 * oneRun);
    kept.begin(run(QStringLiteral("3")));
    EXPECT_EQ(files(kept), QStringList({"3", "2", "1"}));
    kept.finishCurrent({statementWithRows(1000)});
    EXPECT_EQ(files(kept), QStringList({"3", "2"}));

    // A current run bigger than the limit stays, alone.
    kept.begin(run(QStringLiteral("big")));
    kept.finishCurrent({statementWithRows(4000)});
    EXPECT_EQ(files(kept), QStringList({"big"}));
}

TEST(KeptRuns, BytesCountEverySetOnceWithTheMoreResults)
{
    SQLStatement twoSets = statementWithRows(100);
    auto details = std::make_shared<StatementDetails>();
    details->moreResults.append(statementWithRows(300).Results);
    twoSets.Details = details;
    const qsizetype first = twoSets.Results->memoryBytes();
    const qsizetype second = details->moreResults.front()->memoryBytes();
    EXPECT_EQ(StatementListBytes({twoSets}), first + second);
    // The same set in two records holds its rows once.
    EXPECT_EQ(StatementListBytes({twoSets, twoSets}), first + second);
    EXPECT_EQ(StatementListBytes(StatementList(3)), 0);
}
