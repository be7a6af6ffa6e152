#include "ui/SqlHighlighter.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

// A line's spans drawn as one letter per character: k keyword, s string,
// n number, l line comment, c block comment, d delimiter, blank for none.
char letter(SqlSpanKind kind)
{
    switch (kind) {
    case SqlSpanKind::Keyword: return 'k';
    case SqlSpanKind::String: return 's';
    case SqlSpanKind::Number: return 'n';
    case SqlSpanKind::LineComment: return 'l';
    case SqlSpanKind::BlockComment: return 'c';
    case SqlSpanKind::Delimiter: return 'd';
    }
    return '?';
}

std::string paint(const QString &line, const QList<SqlSpan> &spans)
{
    std::string out(size_t(line.size()), ' ');
    for (const SqlSpan &s : spans)
        for (int i = s.start; i < s.start + s.length; ++i)
            out[size_t(i)] = letter(s.kind);
    return out;
}

struct LineCase
{
    const char *what;
    const char16_t *line;
    bool inComment;
    const char *painted;
    bool endsInComment;
    const char16_t *delimiter = u"GO";
};

const LineCase kLines[] = {
    {"keywords, names, string with doubled quote, numbers",
     u"SELECT a_1, 'it''s' FROM t1 WHERE x >= 1e3 AND y = .5", false,
     "kkkkkk      sssssss kkkk    kkkkk      nnn kkk     nn", false},
    {"keywords in any case; a name that starts with digits is no number",
     u"select Current_Date, 10abc, 3.14 from dual", false,
     "kkkkkk kkkkkkkkkkkk         nnnn kkkk     ", false},
    {"line comment; the splitter still cuts at its GO",
     u"x -- run it: GO", false, "  llllllllllldd", false},
    {"a GO in quotes is marked: the splitter cuts there",
     u"SELECT 'GO'", false, "kkkkkk sdds", false},
    {"delimiter only as a whole token; GO1 is GO then 1",
     u"SELECT LOGO, GOTO, _GO, GO1", false, "kkkkkk                  dd ", false},
    {"delimiter line in lower case", u"go", false, "dd", false},
    {"block comment before a statement", u"/* GO */ SELECT 1", false, "cccccccc kkkkkk n",
     false},
    {"comments do not nest: boundaries alternate", u"A /* x /* y */ B */ C", false,
     "  ccccccc   ccccccc  ", false},
    {"a stray */ drops the rest, as the splitter does", u"SELECT 1 */ SELECT 2", false,
     "kkkkkk n ccccccccccc", true},
    {"in */* the /* wins", u"x */*/ y", false, "   ccccc", true},
    {"/*/ opens and does not close", u"x /*/ y", false, "  ccccc", true},
    {"empty comment", u"/**/SELECT", false, "cccckkkkkk", false},
    {"a comment inside a name joins its halves", u"G/**/O", false, "dccccd", false},
    {"a comment ends on a later line", u"still GO */ SELECT 1", true,
     "ccccccccccc kkkkkk n", false},
    {"a whole line inside a comment", u"nothing -- here 'x'", true, "ccccccccccccccccccc", true},
    {"a string holding a comment mark is cut by it", u"SELECT 'a /* b' */ c'", false,
     "kkkkkk sssccccccccsss", false},
    {"quoted names are not keywords", u"SELECT \"from\" FROM t", false,
     "kkkkkk        kkkk  ", false},
    {"text beyond ASCII", u"SELECT 'é😀' AS ñame", false, "kkkkkk sssss kk     ", false},
    {"unclosed string runs to the line's end", u"SELECT 'abc", false, "kkkkkk ssss", false},
    {"delimiter ;", u"a;b;", false, " d d", false, u";"},
    {"a delimiter of two tokens never matches", u"SELECT 1 GO;", false, "kkkkkk n    ", false,
     u"GO;"},
    {"no delimiter", u"SELECT 1 GO", false, "kkkkkk n   ", false, u""},
};

class HighlightedLine : public ::testing::TestWithParam<LineCase>
{
};

} // namespace

TEST_P(HighlightedLine, SpansAsExpected)
{
    const LineCase &c = GetParam();
    const QString line = QString::fromUtf16(c.line);
    QList<SqlSpan> spans;
    const bool ends = ScanSqlLine(line, c.inComment, QString::fromUtf16(c.delimiter), spans);
    EXPECT_EQ(paint(line, spans), c.painted) << c.what;
    EXPECT_EQ(ends, c.endsInComment) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Lines, HighlightedLine, ::testing::ValuesIn(kLines));

namespace {

// Counts the lines it highlights.
class CountingHighlighter : public SqlHighlighter
{
public:
    using SqlHighlighter::SqlHighlighter;
    int lines = 0;

protected:
    void highlightBlock(const QString &text) override
    {
        ++lines;
        SqlHighlighter::highlightBlock(text);
    }
};

// The painted letters of one line of a highlighted document, read back from
// the formats its layout holds.
std::string paintedLine(const SqlHighlighter &h, const QTextBlock &block)
{
    std::string out(size_t(block.length() - 1), ' ');
    for (const QTextLayout::FormatRange &r : block.layout()->formats()) {
        char c = '?';
        for (int k = 0; k < kSqlSpanKinds; ++k) {
            if (r.format == h.format(SqlSpanKind(k)))
                c = letter(SqlSpanKind(k));
        }
        for (int i = r.start; i < r.start + r.length; ++i)
            out[size_t(i)] = c;
    }
    return out;
}

QTextBlock line(QTextDocument &doc, int n)
{
    return doc.findBlockByNumber(n);
}

void insertAt(QTextDocument &doc, int blockNumber, int column, const QString &text)
{
    QTextCursor c(line(doc, blockNumber));
    c.setPosition(line(doc, blockNumber).position() + column);
    c.insertText(text);
}

} // namespace

TEST(SqlHighlighter, BlockCommentsAcrossLines)
{
    QPlainTextEdit edit; // its document, laid out as in the editor
    QTextDocument &doc = *edit.document();
    SqlHighlighter h;
    h.setDocument(&doc);
    edit.setPlainText(QStringLiteral("SELECT 1 /* open\ninside GO 'x'\nstill */ SELECT 2\nGO"));
    EXPECT_EQ(paintedLine(h, line(doc, 0)), "kkkkkk n ccccccc");
    EXPECT_EQ(paintedLine(h, line(doc, 1)), "ccccccccccccc");
    EXPECT_EQ(paintedLine(h, line(doc, 2)), "cccccccc kkkkkk n");
    EXPECT_EQ(paintedLine(h, line(doc, 3)), "dd");
    EXPECT_EQ(line(doc, 0).userState(), SqlHighlighter::kInComment);
    EXPECT_EQ(line(doc, 1).userState(), SqlHighlighter::kInComment);
    EXPECT_EQ(line(doc, 2).userState(), SqlHighlighter::kCode);
}

TEST(SqlHighlighter, EditsInsideACommentRehighlightOnlyTheirLine)
{
    QString text = QStringLiteral("/* a long comment\n");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("SELECT %1 GO\n").arg(i);
    text += QStringLiteral("*/\nSELECT 1");
    QPlainTextEdit edit; // its document, laid out as in the editor
    QTextDocument &doc = *edit.document();
    CountingHighlighter h;
    h.setDocument(&doc);
    edit.setPlainText(text);
    ASSERT_EQ(paintedLine(h, line(doc, 1000)), std::string(13, 'c'));

    // Typing inside the comment, even a word that would be a keyword.
    h.lines = 0;
    insertAt(doc, 500, 0, QStringLiteral("FROM "));
    EXPECT_EQ(h.lines, 1);
    EXPECT_EQ(paintedLine(h, line(doc, 500)), std::string(18, 'c'));

    // A "*/" that closes the comment early changes every line after it...
    h.lines = 0;
    insertAt(doc, 10, 0, QStringLiteral("*/"));
    EXPECT_GE(h.lines, 1990);
    EXPECT_EQ(paintedLine(h, line(doc, 1000)), "kkkkkk nnn dd");
    EXPECT_EQ(paintedLine(h, line(doc, 2001)), "cc");
    EXPECT_EQ(line(doc, 2001).userState(), SqlHighlighter::kInComment);

    // ...and taking it out again restores them.
    QTextCursor c(line(doc, 10));
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
    c.removeSelectedText();
    EXPECT_EQ(paintedLine(h, line(doc, 1000)), std::string(13, 'c'));
    EXPECT_EQ(paintedLine(h, line(doc, 2002)), "kkkkkk n");

    // An edit outside any comment touches one line.
    h.lines = 0;
    insertAt(doc, 2002, 8, QStringLiteral(" FROM t"));
    EXPECT_EQ(h.lines, 1);
    EXPECT_EQ(paintedLine(h, line(doc, 2002)), "kkkkkk n kkkk  ");
}

TEST(SqlHighlighter, EditsAroundComments)
{
    QPlainTextEdit edit; // its document, laid out as in the editor
    QTextDocument &doc = *edit.document();
    SqlHighlighter h;
    h.setDocument(&doc);
    edit.setPlainText(QStringLiteral("x * y\nSELECT 1\nz */ w"));
    EXPECT_EQ(paintedLine(h, line(doc, 1)), "kkkkkk n");
    EXPECT_EQ(paintedLine(h, line(doc, 2)), "  cccc"); // a stray "*/"

    // "/" typed before the "*" opens a comment that the "*/" two lines on closes.
    insertAt(doc, 0, 2, QStringLiteral("/"));
    EXPECT_EQ(paintedLine(h, line(doc, 0)), "  cccc");
    EXPECT_EQ(paintedLine(h, line(doc, 1)), "cccccccc");
    EXPECT_EQ(paintedLine(h, line(doc, 2)), "cccc  ");
    EXPECT_EQ(line(doc, 2).userState(), SqlHighlighter::kCode);

    // A "/" before the "/*" leaves it opening the comment.
    insertAt(doc, 0, 2, QStringLiteral("/"));
    EXPECT_EQ(paintedLine(h, line(doc, 1)), "cccccccc");

    // Breaking the "/*" with a blank reopens everything.
    insertAt(doc, 0, 4, QStringLiteral(" "));
    EXPECT_EQ(paintedLine(h, line(doc, 0)), "        ");
    EXPECT_EQ(paintedLine(h, line(doc, 1)), "kkkkkk n");
    EXPECT_EQ(paintedLine(h, line(doc, 2)), "  cccc");
}

namespace {

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(SqlHighlighter, ColoursReadableOnLightAndDark)
{
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    for (const QPalette &p : {light, dark}) {
        SqlHighlighter h;
        h.setColours(p);
        const QColor base = p.color(QPalette::Base);
        for (int k = 0; k < kSqlSpanKinds; ++k) {
            const QTextCharFormat f = h.format(SqlSpanKind(k));
            const QColor back = f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : base;
            EXPECT_GE(contrast(f.foreground().color(), back), 3.0)
                << "kind " << k << " on " << base.name().toStdString();
        }
    }
}
