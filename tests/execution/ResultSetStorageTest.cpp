// How a result set keeps its values: Latin-1 text one byte a character,
// other text as UTF-16, binary values as bytes read as hexadecimal, and every
// mix of them in one column; a value read back is the value given, while the
// rows are being built and once sealed.
#include "execution/ResultSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace cvls;

namespace {

// One value given to column 0 and what reads back (nullopt: Null).
struct Given
{
    // The closure holds its input by value, so one Given can be replayed on thousands of rows
    // after the arguments that made it are gone. It only fills column 0; whoever calls it must end
    // the row with finishRow.
    std::function<void(ResultSet &)> give;
    std::optional<QString> expected;
};

Given text(const QString &t)
{
    // A null QString is still a value here: expected then holds an empty string rather than
    // nullopt, so the row must not read as Null.
    return {[t](ResultSet &rs) { rs.setValue(0, t); }, t};
}
Given utf8(const QByteArray &u, const QString &expected)
{
    // The expected text is passed apart from the bytes because decoding can change it: the stray
    // byte 0xff in "bad \xff" has to read back as U+FFFD.
    return {[u](ResultSet &rs) { rs.setValueUtf8(0, u.constData(), u.size()); }, expected};
}
Given bytes(const QByteArray &b)
{
    // Two upper-case digits a byte, so 00 ff 10 reads back as "00FF10". No bytes at all read back
    // as an empty string, which is not Null.
    return {[b](ResultSet &rs) { rs.setBytes(0, b.constData(), b.size()); }, QString::fromLatin1(b.toHex().toUpper())};
}
Given null()
{
    return {[](ResultSet &rs) { rs.setNull(0); }, std::nullopt};
}
// A value in pieces, as long values are read.
Given pieces(const QList<QByteArray> &utf8Pieces, const QString &expected)
{
    return {[utf8Pieces](ResultSet &rs) {
                rs.beginValue(0, 10);
                // The pieces in the cases below are cut between characters, so no UTF-8 sequence
                // is split over two appends.
                for (const QByteArray &p : utf8Pieces)
                    rs.appendUtf8ToValue(0, p.constData(), p.size());
                rs.endValue(0);
            },
            expected};
}
Given bytePieces(const QByteArray &a, const QByteArray &b)
{
    return {[a, b](ResultSet &rs) {
                rs.beginValue(0, -1);
                rs.appendBytesToValue(0, a.constData(), a.size());
                // Both appends land in one value: 01 02 followed by ff must read as "0102FF".
                rs.appendBytesToValue(0, b.constData(), b.size());
                rs.endValue(0);
            },
            QString::fromLatin1((a + b).toHex().toUpper())};
}

struct MixCase
{
    const char *name;
    // The order is part of the case: bytes before text and text before bytes are separate mixes.
    QList<Given> values;
};

// Row r must equal values[r % values.size()], as the rows were written by going through the list
// again and again. The ASSERTs stop at the first bad row and leave only this function, so the test
// that called it goes on.
void expectRows(const ResultSet &rs, const QList<Given> &values, qsizetype repeat, const char *when)
{
    SCOPED_TRACE(when);
    for (qsizetype r = 0; r < values.size() * repeat; ++r) {
        const std::optional<QString> &want = values[r % values.size()].expected;
        ASSERT_EQ(rs.isNull(r, 0), !want) << "row " << r;
        if (want) {
            ASSERT_EQ(rs.value(r, 0).toString(), *want) << "row " << r;
            // The size counts UTF-16 units, as QString does: the emoji case must report 2. It is
            // asked of the cell itself, as is the comparison below, so both are tested apart from
            // toString.
            ASSERT_EQ(rs.value(r, 0).size(), want->size()) << "row " << r;
            ASSERT_TRUE(rs.value(r, 0) == *want) << "row " << r;
        }
    }
}

} // namespace

class ResultSetStorage : public ::testing::TestWithParam<MixCase>
{
};

TEST_P(ResultSetStorage, EveryMixReadsBackAsGiven)
{
    const QList<Given> &values = GetParam().values;
    // Once within the first block of rows (read while it is built), then
    // repeated past several blocks, so mixes meet block boundaries.
    for (const qsizetype repeat : {qsizetype(1), qsizetype(2600 / values.size() + 1)}) {
        // Each round starts with an empty set. The larger repeat gives more than 2600 rows
        // whatever the list's length: four values make 2600 / 4 + 1 = 651 repeats, 2604 rows.
        ResultSet rs({FieldInfo{QStringLiteral("v"), 0, 0}});
        for (qsizetype i = 0; i < repeat; ++i)
            for (const Given &g : values) {
                g.give(rs);
                rs.finishRow();
            }
        expectRows(rs, values, repeat, "while built");
        // Seals the rows left in the unfinished block; until then sealedRows may be below the
        // number of rows written.
        rs.squeeze();
        ASSERT_EQ(rs.sealedRows(), values.size() * repeat);
        expectRows(rs, values, repeat, "sealed");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, ResultSetStorage,
    ::testing::Values(
        MixCase{"latin1", {text(QStringLiteral("abc")), text(QStringLiteral("héllo ÿ")), text(QString())}},
        MixCase{"latin1-then-wider", {text(QStringLiteral("café")), text(QStringLiteral("日本 ☃")), text(QStringLiteral("x"))}},
        MixCase{"utf8-ascii-and-not",
                {utf8("plain", QStringLiteral("plain")), utf8("\xc3\xa9t\xc3\xa9", QStringLiteral("été")),
                 utf8("\xf0\x9f\x98\x80", QStringLiteral("😀")), utf8("bad \xff", QStringLiteral("bad \uFFFD"))}},
        MixCase{"bytes", {bytes(QByteArray::fromHex("00ff10")), null(), bytes(QByteArray())}},
        MixCase{"empty-and-null-then-bytes", {text(QString()), null(), bytes(QByteArray::fromHex("0a0b"))}},
        MixCase{"bytes-then-text", {bytes(QByteArray::fromHex("abcd")), text(QStringLiteral("ж")), null()}},
        MixCase{"text-then-bytes", {text(QStringLiteral("t")), bytes(QByteArray::fromHex("01"))}},
        MixCase{"pieces",
                {pieces({"ab", "\xc3\xa9", "cd"}, QStringLiteral("abécd")),
                 pieces({"x", "\xe2\x98\x83"}, QStringLiteral("x☃")), bytePieces("\x01\x02", "\xff"),
                 text(QStringLiteral("after"))}}),
    [](const ::testing::TestParamInfo<MixCase> &info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so
        // "latin1-then-wider" becomes "latin1_then_wider".
        std::string name = info.param.name;
        for (char &c : name)
            if (c == '-')
                c = '_';
        return name;
    });

TEST(CellText, ReadsTheSameWhateverItsKind)
{
    const char latin1[] = "A\xe9z";
    const char16_t wide[] = u"Aéz";
    const char bytes[] = "\x0a\xe9";
    const CellText a(CellText::Kind::Latin1, latin1, 3);
    const CellText w(CellText::Kind::Utf16, reinterpret_cast<const char *>(wide), 3);
    // The length counts stored units, not characters read: these 2 bytes read as 4 digits, while
    // the 3 given for the wide text are UTF-16 units.
    const CellText h(CellText::Kind::Hex, bytes, 2);
    EXPECT_EQ(a.toString(), QStringLiteral("Aéz"));
    EXPECT_EQ(w.toString(), QStringLiteral("Aéz"));
    EXPECT_EQ(h.toString(), QStringLiteral("0AE9"));
    EXPECT_EQ(h.size(), 4);
    EXPECT_EQ(h.at(3), u'9');
    // Three digits end in the middle of the second byte, so only its upper half, E, is kept.
    EXPECT_EQ(h.left(3), QStringLiteral("0AE"));
    EXPECT_TRUE(a == w.toString());
    EXPECT_EQ(a.compare(w), 0);
    EXPECT_LT(a.compare(CellText(CellText::Kind::Latin1, "b", 1), Qt::CaseInsensitive), 0);
    EXPECT_TRUE(h.startsWith(u"0AE"));
    // A prefix longer than the text, 5 characters against 4, must simply not match.
    EXPECT_FALSE(h.startsWith(u"0AE9F"));
    CellText::Buffer buffer;
    EXPECT_EQ(a.view(buffer), QStringView(u"Aéz"));

    // Pieces of a long value join to its text.
    QByteArray many(3 * CellText::kPieceChars + 5, 'q');
    // The first character of the second piece differs from the rest, so a change in the order of
    // pieces shows in the joined text.
    many[CellText::kPieceChars] = 'Z';
    const CellText big(CellText::Kind::Latin1, many.constData(), many.size());
    QString joined;
    int calls = 0;
    big.forEachPiece([&](QStringView piece) {
        ++calls;
        joined += piece;
    });
    // Three full pieces and one of the 5 characters left over.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(joined, QString::fromLatin1(many));
}
