#include "ui/SqlHighlighter.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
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

TEST_P(HighlightedLine, CommentStateAloneAgrees)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(SqlLineEndsInComment(QString::fromUtf16(c.line), c.inComment), c.endsInComment) << c.what;
}

namespace {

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

std::vector<std::string> paintedDocument(const SqlHighlighter &h, const QTextDocument &doc)
{
    std::vector<std::string> lines;
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
        lines.push_back(paintedLine(h, b));
    return lines;
}

// What the highlighter must show in the end: every line scanned in order,
// each starting in the comment state the one before it ended in.
std::vector<std::string> eagerlyPainted(const QString &text, const QString &delimiter)
{
    std::vector<std::string> lines;
    bool inComment = false;
    QList<SqlSpan> spans;
    for (const QString &line : text.split(u'\n')) {
        inComment = ScanSqlLine(line, inComment, delimiter, spans);
        // Both kinds of comment look alike: read back, they are one.
        std::string painted = paint(line, spans);
        std::replace(painted.begin(), painted.end(), 'l', 'c');
        lines.push_back(painted);
    }
    return lines;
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

void removeAt(QTextDocument &doc, int blockNumber, int column, int count)
{
    QTextCursor c(line(doc, blockNumber));
    c.setPosition(line(doc, blockNumber).position() + column);
    c.setPosition(c.position() + count, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

// Lets the slices run until every line is formatted.
bool completed(SqlHighlighter &h)
{
    return QTest::qWaitFor([&] { return h.isComplete(); }, 20000);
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
    EXPECT_TRUE(SqlHighlighter::endsInComment(line(doc, 0)));
    EXPECT_TRUE(SqlHighlighter::endsInComment(line(doc, 1)));
    EXPECT_FALSE(SqlHighlighter::endsInComment(line(doc, 2)));
    EXPECT_TRUE(h.isComplete());
}

TEST(SqlHighlighter, EditsInsideACommentRehighlightOnlyTheirLine)
{
    QString text = QStringLiteral("/* a long comment\n");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("SELECT %1 GO\n").arg(i);
    text += QStringLiteral("*/\nSELECT 1");
    QPlainTextEdit edit; // its document, laid out as in the editor
    QTextDocument &doc = *edit.document();
    SqlHighlighter h;
    h.setDocument(&doc);
    edit.setPlainText(text);
    ASSERT_TRUE(completed(h));
    ASSERT_EQ(paintedLine(h, line(doc, 1000)), std::string(13, 'c'));

    // Typing inside the comment, even a word that would be a keyword.
    qint64 before = h.linesScanned();
    insertAt(doc, 500, 0, QStringLiteral("FROM "));
    EXPECT_EQ(h.linesScanned() - before, 1);
    EXPECT_TRUE(h.isComplete());
    EXPECT_EQ(paintedLine(h, line(doc, 500)), std::string(18, 'c'));

    // A "*/" that closes the comment early changes every line after it: a
    // bounded number at once, the rest in slices...
    before = h.linesScanned();
    insertAt(doc, 10, 0, QStringLiteral("*/"));
    EXPECT_EQ(h.linesScanned() - before, SqlHighlighter::kLinesAtOnce);
    EXPECT_EQ(paintedLine(h, line(doc, 11)), "kkkkkk nn dd");
    EXPECT_FALSE(h.isComplete());
    ASSERT_TRUE(completed(h));
    EXPECT_EQ(paintedLine(h, line(doc, 1000)), "kkkkkk nnn dd");
    EXPECT_EQ(paintedLine(h, line(doc, 2001)), "cc");
    EXPECT_TRUE(SqlHighlighter::endsInComment(line(doc, 2001)));

    // ...and taking it out again restores them.
    removeAt(doc, 10, 0, 2);
    ASSERT_TRUE(completed(h));
    EXPECT_EQ(paintedLine(h, line(doc, 1000)), std::string(13, 'c'));
    EXPECT_EQ(paintedLine(h, line(doc, 2002)), "kkkkkk n");

    // An edit outside any comment touches one line.
    before = h.linesScanned();
    insertAt(doc, 2002, 8, QStringLiteral(" FROM t"));
    EXPECT_EQ(h.linesScanned() - before, 1);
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
    EXPECT_FALSE(SqlHighlighter::endsInComment(line(doc, 2)));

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

// A script, where "@" stands for enough lines that the slices, not the first
// pass, reach what follows; and an edit made once the script is in.
struct LazyCase
{
    const char *what;
    const char16_t *script;
    int line = -1; // no edit
    int column = 0;
    int remove = 0;
    const char16_t *insert = u"";
};

const LazyCase kLazyCases[] = {
    {"a comment opened at the top runs through the filler",
     u"SELECT 1 /* open\n@\nstill */ SELECT 2\nGO"},
    {"strings and line comments hold comment marks",
     u"SELECT 'a /* b' -- c\n@\nSELECT \"x */ y\" -- /*\n@\nGO"},
    {"a stray */ opens what runs to the end", u"x */ y\n@\nGO"},
    {"an edit far above opens a comment", u"x * y\n@\nz */ w\nSELECT 1", 0, 2, 0, u"/"},
    {"an edit closes a comment early", u"/* a\n@\n*/ SELECT 1\n@", 1, 0, 0, u"*/"},
    {"an edit removes the comment's start", u"/* a\n@\n*/ b\n@", 0, 0, 2},
    {"a comment start typed on new lines", u"SELECT 1\n@\nSELECT 2 */ 3\n@", 1, 0, 0,
     u"\n/* new\n\n"},
    {"lines holding the comment's end deleted", u"/* a\n@\nb */ c\n@\nd */ e", 1401, 0, 3000},
    {"an edit below the filler, inside the comment", u"/* a\n@\nb GO\n*/ c", 1401, 2, 0,
     u"'x' 1"},
    {"an edit inside a string at the top", u"SELECT 'a b' GO\n@\n/* c */ d", 0, 9, 0, u"*/"},
};

QString filler()
{
    QString s;
    for (int i = 0; i < 700; ++i)
        s += QStringLiteral("SELECT 'n%1', %1 FROM t -- go\nGO\n").arg(i);
    s.chop(1);
    return s;
}

void applyEdit(QTextDocument &doc, const LazyCase &c)
{
    if (c.line < 0)
        return;
    if (c.remove > 0)
        removeAt(doc, c.line, c.column, c.remove);
    insertAt(doc, c.line, c.column, QString::fromUtf16(c.insert));
}

// when: the edit is made once all is formatted (0), or at once, before the
// slices have run (1).
class LazyHighlighting : public ::testing::TestWithParam<std::tuple<LazyCase, int>>
{
protected:
    // The case's script in the editor, the highlighter attached first (past
    // limit lines, when given, only lines asked for are formatted).
    QTextDocument &load(const LazyCase &c, int limit = 0)
    {
        if (limit > 0)
            h.setFormatAllLimit(limit);
        h.setDocument(edit.document());
        edit.setPlainText(QString::fromUtf16(c.script).replace(u'@', filler()));
        return *edit.document();
    }

    QPlainTextEdit edit;
    SqlHighlighter h;
};

} // namespace

TEST_P(LazyHighlighting, EndsAsAnEagerPassWould)
{
    const auto &[c, when] = GetParam();
    QTextDocument &doc = load(c);
    ASSERT_GT(doc.blockCount(), 2 * SqlHighlighter::kLinesAtOnce);
    EXPECT_FALSE(h.isComplete()) << c.what;
    if (when == 0) {
        ASSERT_TRUE(completed(h));
    }
    applyEdit(doc, c);
    ASSERT_TRUE(completed(h));
    const auto eager = eagerlyPainted(doc.toPlainText(), QStringLiteral("GO"));
    const auto shown = paintedDocument(h, doc);
    ASSERT_EQ(shown.size(), eager.size());
    for (size_t i = 0; i < eager.size(); ++i)
        ASSERT_EQ(shown[i], eager[i]) << c.what << ", line " << i;
}

INSTANTIATE_TEST_SUITE_P(Scripts, LazyHighlighting,
                         ::testing::Combine(::testing::ValuesIn(kLazyCases), ::testing::Values(0, 1)));

namespace {

// Lines a view might show of a script past the limit: the top, the middle,
// the end.
std::vector<std::pair<int, int>> shownWindows(const QTextDocument &doc)
{
    const int n = doc.blockCount();
    return {{0, 30}, {n / 2 - 15, n / 2 + 15}, {n - 31, n - 1}};
}

bool inWindows(int line, const std::vector<std::pair<int, int>> &windows)
{
    return std::any_of(windows.begin(), windows.end(),
                       [line](const auto &w) { return line >= w.first && line <= w.second; });
}

} // namespace

// Past the limit, each case again: the lines asked for are formatted as an
// eager pass would, whether asked for before or after the edit and the
// slices, and no other line gets formats (nor a layout to hold them).
TEST_P(LazyHighlighting, PastTheLimitOnlyLinesAskedForAreFormatted)
{
    const auto &[c, when] = GetParam();
    QTextDocument &doc = load(c, 100);
    ASSERT_TRUE(h.formatsOnlyLinesAskedFor());
    auto windows = shownWindows(doc);
    if (when == 0) {
        ASSERT_TRUE(completed(h));
        for (const auto &[first, last] : windows)
            h.formatLines(first, last);
    }
    applyEdit(doc, c);
    if (when == 0)
        ASSERT_TRUE(completed(h)); // the slices pass the asked-for lines first
    windows = shownWindows(doc);
    for (const auto &[first, last] : windows)
        h.formatLines(first, last);
    const auto eager = eagerlyPainted(doc.toPlainText(), QStringLiteral("GO"));
    ASSERT_EQ(size_t(doc.blockCount()), eager.size());
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        const int i = b.blockNumber();
        if (inWindows(i, windows))
            ASSERT_EQ(paintedLine(h, b), eager[size_t(i)]) << c.what << ", line " << i;
        else if (when == 1)
            ASSERT_TRUE(b.layout()->formats().isEmpty()) << c.what << ", line " << i;
    }
    // Every comment state is right once the slices are through.
    ASSERT_TRUE(completed(h));
    bool inComment = false;
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        inComment = SqlLineEndsInComment(b.text(), inComment);
        ASSERT_EQ(SqlHighlighter::endsInComment(b), inComment) << c.what << ", line " << b.blockNumber();
    }
}

TEST(SqlHighlighter, PastTheLimitEditsAboveRecolourLinesFormattedBelow)
{
    QPlainTextEdit edit;
    QTextDocument &doc = *edit.document();
    SqlHighlighter h;
    h.setFormatAllLimit(100);
    h.setDocument(&doc);
    const QString text = QStringLiteral("x * y\n") + filler() + QStringLiteral("\nz */ w\n") + filler();
    edit.setPlainText(text);
    ASSERT_TRUE(completed(h));
    const int far = 1000;
    h.formatLines(far, far + 5);
    ASSERT_EQ(paintedLine(h, line(doc, far)), eagerlyPainted(text, QStringLiteral("GO"))[size_t(far)]);

    // "/" before the "*" at the top comments out every line down to "*/";
    // the far lines, formatted before, get the comment's colour when asked
    // for again, and typing the "/" costs a bounded number of lines.
    const qint64 before = h.linesScanned();
    insertAt(doc, 0, 2, QStringLiteral("/"));
    EXPECT_LE(h.linesScanned() - before, SqlHighlighter::kLinesAtOnce);
    h.formatLines(far, far + 5);
    const auto commented = eagerlyPainted(doc.toPlainText(), QStringLiteral("GO"));
    for (int i = far; i <= far + 5; ++i)
        EXPECT_EQ(paintedLine(h, line(doc, i)), commented[size_t(i)]) << "line " << i;
    EXPECT_EQ(paintedLine(h, line(doc, far)), std::string(commented[size_t(far)].size(), 'c'));

    // And taken out again, before the slices have been through.
    removeAt(doc, 0, 2, 1);
    EXPECT_FALSE(h.isComplete());
    h.formatLines(far, far + 5);
    const auto plain = eagerlyPainted(doc.toPlainText(), QStringLiteral("GO"));
    for (int i = far; i <= far + 5; ++i)
        EXPECT_EQ(paintedLine(h, line(doc, i)), plain[size_t(i)]) << "line " << i;

    // Back under the limit, every line is formatted again.
    h.setFormatAllLimit(1000000);
    EXPECT_FALSE(h.formatsOnlyLinesAskedFor());
    ASSERT_TRUE(completed(h));
    EXPECT_EQ(paintedDocument(h, doc), plain);
}

TEST(SqlHighlighter, LinesAskedForAreFormattedBeforeTheSlicesGetThere)
{
    QPlainTextEdit edit;
    QTextDocument &doc = *edit.document();
    SqlHighlighter h;
    h.setDocument(&doc);
    const QString text = QStringLiteral("/* open\n") + filler() + QStringLiteral("\nstill */ SELECT 1\n")
        + filler();
    edit.setPlainText(text);
    const auto eager = eagerlyPainted(text, QStringLiteral("GO"));
    const int far = int(text.split(u'\n').indexOf(QStringLiteral("still */ SELECT 1")));
    ASSERT_GT(far, 4 * SqlHighlighter::kLinesAtOnce);

    h.formatLines(far - 1, far + 1);
    for (int i = far - 1; i <= far + 1; ++i)
        EXPECT_EQ(paintedLine(h, line(doc, i)), eager[size_t(i)]) << "line " << i;
    // Lines between were only passed through: not formatted yet.
    EXPECT_TRUE(line(doc, 1000).layout()->formats().isEmpty());
    EXPECT_FALSE(h.isComplete());

    // A change of delimiter formats again, lazily too, the asked-for lines at once.
    ASSERT_TRUE(completed(h));
    h.setDelimiter(QStringLiteral(";"));
    h.formatLines(far + 2, far + 3);
    const auto semicolon = eagerlyPainted(text, QStringLiteral(";"));
    for (int i : {0, 1, 2, far + 2, far + 3})
        EXPECT_EQ(paintedLine(h, line(doc, i)), semicolon[size_t(i)]) << "line " << i;
    EXPECT_NE(paintedLine(h, line(doc, far + 100)), semicolon[size_t(far + 100)]);
    EXPECT_FALSE(h.isComplete());
    ASSERT_TRUE(completed(h));
    EXPECT_EQ(paintedDocument(h, doc), semicolon);

    // Off takes every format away, on brings them back.
    h.setActive(false);
    ASSERT_TRUE(completed(h));
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
        ASSERT_TRUE(b.layout()->formats().isEmpty()) << b.blockNumber();
    h.setActive(true);
    h.finish();
    EXPECT_TRUE(h.isComplete());
    EXPECT_EQ(paintedDocument(h, doc), semicolon);
}

TEST(SqlHighlighter, FormatsAreNoEdit)
{
    QPlainTextEdit edit;
    QTextDocument &doc = *edit.document();
    SqlHighlighter h;
    h.setDocument(&doc);
    edit.setPlainText(filler());
    QSignalSpy changes(&doc, &QTextDocument::contentsChange);
    QSignalSpy changed(&doc, &QTextDocument::contentsChanged);
    ASSERT_TRUE(completed(h));
    h.setDelimiter(QStringLiteral(";"));
    h.formatLines(600, 610);
    ASSERT_TRUE(completed(h));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(doc.isModified());

    // The next edit reports only itself.
    insertAt(doc, 700, 0, QStringLiteral("x"));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toInt(), line(doc, 700).position());
    EXPECT_EQ(changes[0][1].toInt(), 0);
    EXPECT_EQ(changes[0][2].toInt(), 1);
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
