// A result set read by another thread while it is being built, and the
// executor that builds result sets while the rows arrive.
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "execution/ResultSetBuilder.h"
#include "execution/StreamingExecutor.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <thread>

using namespace cvls;
using cvls::test::OdbcSandbox;

namespace {

QString expectedValue(qsizetype row)
{
    // Lengths vary from 0 to 40 so the blocks are of different sizes.
    return QString(int(row % 41), QChar(u'a' + int(row % 26)));
}

} // namespace

TEST(ResultSetSharing, SealedRowsReadRightWhileTheBuilderGoesOn)
{
    constexpr qsizetype kRows = 300000;
    ResultSet set(QList<FieldInfo>{{QStringLiteral("text"), 40, 12}, {QStringLiteral("maybe"), 10, 4}});
    std::atomic<bool> built{false};
    qsizetype wrong = 0;
    qsizetype checked = 0;
    std::thread reader([&] {
        qsizetype next = 0;
        while (true) {
            const bool done = built.load();
            const qsizetype sealed = set.sealedRows();
            for (; next < sealed; ++next, ++checked) {
                if (set.value(next, 0) != expectedValue(next) || set.isNull(next, 1) != (next % 3 == 0)
                    || (next % 3 != 0 && set.value(next, 1) != QString::number(next)))
                    ++wrong;
            }
            if (done && next == set.sealedRows())
                break;
        }
    });
    for (qsizetype r = 0; r < kRows; ++r) {
        set.setValue(0, expectedValue(r));
        if (r % 3 == 0)
            set.setNull(1);
        else
            set.setValue(1, QString::number(r));
        set.finishRow();
    }
    set.squeeze();
    built = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(checked, kRows);
    EXPECT_EQ(set.sealedRows(), set.rowCount());
}

TEST(ResultSetSharing, UnsealedRowsAreReadOnTheBuildingThread)
{
    ResultSet set(QList<FieldInfo>{{QStringLiteral("a"), 10, 4}});
    for (int r = 0; r < 1500; ++r) {
        set.setValue(0, QString::number(r));
        set.finishRow();
    }
    // One block is sealed; the rest is still being built, and reads the same.
    EXPECT_EQ(set.sealedRows(), 1024);
    EXPECT_EQ(set.rowCount(), 1500);
    EXPECT_EQ(set.value(1023, 0), u"1023");
    EXPECT_EQ(set.value(1499, 0), u"1499");
    set.squeeze();
    EXPECT_EQ(set.sealedRows(), 1500);
    EXPECT_EQ(set.value(1499, 0), u"1499");
}

TEST(StreamingExecutor, TellsOfSealedRowsAndKeepsThemAll)
{
    OdbcSandbox odbc;
    Connection connection;
    QString error;
    ASSERT_TRUE(connection.Open(OdbcSandbox::sqliteConnectionString(odbc.newSqliteDatabase()), {}, {}, &error))
        << error.toStdString();
    StreamingExecutor executor(connection);
    QList<qsizetype> told;
    std::shared_ptr<const ResultSet> announced;
    executor.setRowsAvailable([&](qsizetype set, const std::shared_ptr<const ResultSet> &results, qsizetype rows) {
        EXPECT_EQ(set, 0);
        announced = results;
        told.append(rows);
    });
    const ExecOutcome outcome = executor.Execute(
        u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) SELECT x FROM c");
    ASSERT_TRUE(outcome.ok) << outcome.description.toStdString();
    ASSERT_TRUE(outcome.results);
    // The outcome holds the rows themselves, in the set that was announced.
    EXPECT_FALSE(outcome.results->isStreamed());
    EXPECT_EQ(outcome.results.get(), announced.get());
    EXPECT_EQ(outcome.results->rowCount(), 5000);
    EXPECT_EQ(outcome.results->value(4999, 0), u"5000");
    // First the columns alone, then growing counts, the last one all rows.
    ASSERT_GE(told.size(), 2);
    EXPECT_EQ(told.first(), 0);
    EXPECT_EQ(told.last(), 5000);
    for (qsizetype i = 1; i < told.size(); ++i)
        EXPECT_GE(told[i], told[i - 1]);
    EXPECT_EQ(executor.canCancel(), connection.canCancel());
    connection.Close();
}

// A column the driver gave no type takes its type from its first value, and
// the set is shown to another thread only once it has it.
TEST(ResultSetBuilding, ColumnsWithoutATypeTakeItFromTheirFirstValue)
{
    struct
    {
        const char16_t *first; // null: a Null
        int type;
        int64_t size;
    } const cases[] = {
        {u"12", 4, 10},      {u"-3", 4, 10},   {u"+7", 4, 10},        {u"2.5", 8, 54},  {u"-0.125", 8, 54},
        {u"1.0e+20", 8, 54}, {u"3E-7", 8, 54}, {u".5", 8, 54},        {u"abc", 12, 255}, {u"", 12, 255},
        {u".", 12, 255},     {u"1e", 12, 255}, {u"12 ", 12, 255},     {u"-", 12, 255},  {u"\u0661\u0662", 12, 255},
        {nullptr, 12, 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first ? QString::fromUtf16(c.first).toStdString() : std::string("Null"));
        QList<int> shownTypes;
        const ResultSetBuilder::RowsSealed onRows = [&](qsizetype, const std::shared_ptr<const ResultSet> &set,
                                                        qsizetype) { shownTypes.append(set->field(0).SqlType); };
        ResultSetBuilder builder(&onRows);
        FieldInfo untyped{QStringLiteral("x"), 255, 12};
        untyped.TypeFromFirstRow = true;
        builder.beginResult(0, {untyped, FieldInfo{QStringLiteral("declared"), 10, 12}});
        EXPECT_TRUE(shownTypes.isEmpty()); // not before the first row
        for (int r = 0; r < 2; ++r) {
            if (c.first && r == 0)
                builder.utf16Value(0, c.first, QStringView(c.first).size());
            else if (r == 0)
                builder.nullValue(0);
            else
                builder.utf8Value(0, "text", 4); // later rows do not count
            builder.utf8Value(1, "5", 1);
            builder.endRow();
        }
        builder.endResult();
        const ResultSet &set = *builder.sets().first();
        EXPECT_EQ(set.field(0).SqlType, c.type);
        EXPECT_EQ(set.field(0).DefinedSize, c.size);
        EXPECT_FALSE(set.field(0).TypeFromFirstRow);
        // A column with a type keeps it, whatever its values.
        EXPECT_EQ(set.field(1).SqlType, 12);
        ASSERT_FALSE(shownTypes.isEmpty());
        EXPECT_EQ(shownTypes.first(), c.type);
    }

    // No row at all: text, shown when the set ends.
    QList<qsizetype> told;
    const ResultSetBuilder::RowsSealed onRows = [&](qsizetype, const std::shared_ptr<const ResultSet> &,
                                                    qsizetype rows) { told.append(rows); };
    ResultSetBuilder builder(&onRows);
    FieldInfo untyped{QStringLiteral("x"), 255, 12};
    untyped.TypeFromFirstRow = true;
    builder.beginResult(0, {untyped});
    builder.endResult();
    EXPECT_EQ(builder.sets().first()->field(0).SqlType, 12);
    EXPECT_FALSE(told.isEmpty());
}
