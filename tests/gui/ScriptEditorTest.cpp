#include "ui/ScriptEditor.h"
#include "ui/SqlHighlighter.h"
#include "support/GtestTry.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <string_view>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.resize(500, 400);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    bool formatted(int line)
    {
        return !editor.document()->findBlockByNumber(line).layout()->formats().isEmpty();
    }
    qsizetype lineStart(int line) { return editor.document()->findBlockByNumber(line).position(); }

    ScriptEditor editor;
};

} // namespace

TEST_F(Editor, HighlightingOptionsLeaveTheScriptUnchanged)
{
    editor.setPlainText(QStringLiteral("SELECT 1\nGO\nSELECT 2;"));
    QSignalSpy changed(&editor, &QPlainTextEdit::textChanged);
    EXPECT_TRUE(editor.highlighting());
    EXPECT_TRUE(formatted(0));
    EXPECT_TRUE(formatted(1));

    editor.setDelimiter(QStringLiteral(";"));
    EXPECT_FALSE(formatted(1)); // GO is no delimiter now, nor a keyword

    editor.setHighlighting(false);
    EXPECT_FALSE(formatted(0));
    editor.insertPlainText(QStringLiteral("SELECT "));
    EXPECT_FALSE(formatted(0));
    EXPECT_EQ(changed.count(), 1); // the typing only
    editor.setHighlighting(true);
    EXPECT_TRUE(formatted(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editor.document()->availableUndoSteps(), 1);
}

namespace {

// Pixels of a painted viewport in a hue of the highlighter's keyword blue
// (antialiased edges included), which unformatted black text never has.
int keywordPixels(QWidget *viewport)
{
    const QImage image = viewport->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.blue() > c.red() + 60 && c.blue() > c.green() + 40;
        }
    }
    return count;
}

} // namespace

TEST_F(Editor, WhatIsShownIsHighlightedAtOnceInABigScript)
{
    QPalette light = editor.palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    editor.setPalette(light);
    // A comment opened at the top and closed near the end: the last lines'
    // colours depend on every line before them.
    QString script = QStringLiteral("/* all of this\n");
    for (int i = 0; i < 30000; ++i)
        script += QStringLiteral("SELECT %1 FROM t GO\n").arg(i);
    script += QStringLiteral("*/\n");
    for (int i = 0; i < 100; ++i)
        script += QStringLiteral("SELECT %1 FROM t GO\n").arg(i);
    editor.setPlainText(script);
    SqlHighlighter *h = editor.highlighter();
    ASSERT_FALSE(h->isComplete());
    // The first page is formatted as the text comes in: a comment.
    EXPECT_EQ(keywordPixels(editor.viewport()), 0);
    EXPECT_TRUE(formatted(5));
    EXPECT_TRUE(SqlHighlighter::endsInComment(editor.document()->findBlockByNumber(5)));

    // Straight to the end, before any slice has run: the first paint there
    // is highlighted, the comment's end included.
    editor.moveCursor(QTextCursor::End);
    ASSERT_FALSE(h->isComplete());
    EXPECT_GT(keywordPixels(editor.viewport()), 50);
    const int top = editor.cursorForPosition(QPoint(0, 0)).blockNumber();
    EXPECT_GT(top, 30000);
    EXPECT_TRUE(formatted(top));
    EXPECT_TRUE(formatted(editor.document()->blockCount() - 2));
    EXPECT_FALSE(formatted(15000)); // left for the slices
    EXPECT_FALSE(h->isComplete());

    // The slices finish the rest while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([h] { return h->isComplete(); }, 20000));
    EXPECT_TRUE(formatted(15000));
    EXPECT_TRUE(SqlHighlighter::endsInComment(editor.document()->findBlockByNumber(15000)));
    EXPECT_FALSE(editor.document()->isModified());
}

TEST_F(Editor, PastTheLimitWhatIsShownIsHighlightedAndLittleElse)
{
    QPalette light = editor.palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    editor.setPalette(light);
    SqlHighlighter *h = editor.highlighter();
    h->setFormatAllLimit(1000);
    QString script;
    for (int i = 0; i < 30000; ++i)
        script += QStringLiteral("SELECT %1 FROM t GO\n").arg(i);
    editor.setPlainText(script);
    ASSERT_TRUE(h->formatsOnlyLinesAskedFor());
    QScrollBar *bar = editor.verticalScrollBar();
    auto topLine = [&] { return editor.cursorForPosition(QPoint(0, 0)).blockNumber(); };

    // The top, then the middle and the end, scrolled to before the slices
    // ran: each is highlighted at its first paint.
    for (const int value : {0, 15000, bar->maximum()}) {
        bar->setValue(value);
        EXPECT_GT(keywordPixels(editor.viewport()), 50) << value;
        EXPECT_TRUE(formatted(topLine())) << value;
    }
    QTRY_VERIFY_WITH_TIMEOUT(h->isComplete(), 20000);

    // "/*" typed at the top turns all that is shown into a comment, here
    // and further down; taken out, the colours come back.
    bar->setValue(0);
    editor.setFocus();
    editor.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&editor, QStringLiteral("/*"));
    EXPECT_EQ(keywordPixels(editor.viewport()), 0);
    bar->setValue(15000);
    EXPECT_EQ(keywordPixels(editor.viewport()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(h->isComplete(), 20000);
    EXPECT_TRUE(SqlHighlighter::endsInComment(editor.document()->lastBlock()));
    bar->setValue(0);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    EXPECT_GT(keywordPixels(editor.viewport()), 50);
    bar->setValue(15000);
    EXPECT_GT(keywordPixels(editor.viewport()), 50);
    QTRY_VERIFY_WITH_TIMEOUT(h->isComplete(), 20000);
    EXPECT_FALSE(SqlHighlighter::endsInComment(editor.document()->lastBlock()));

    // Lines never shown hold no formats.
    int withFormats = 0;
    for (int i = 0; i < editor.document()->blockCount(); ++i)
        withFormats += formatted(i);
    EXPECT_GT(withFormats, 0);
    EXPECT_LT(withFormats, 1000);
    EXPECT_EQ(editor.toPlainText(), script);
}

TEST_F(Editor, StatementMarksFollowTheirLinesAndReportClicks)
{
    editor.setPlainText(QStringLiteral("SELECT 1\nGO\n\nSELECT 2 GO SELECT 3\nGO\nSELECT 4"));
    QSignalSpy clicked(&editor, &ScriptEditor::statementMarkClicked);
    // Statement 3 shares its line with statement 2; index 3 has no position.
    editor.setStatementMarks({0, lineStart(3), lineStart(3) + 12, -1, lineStart(5)});
    EXPECT_EQ(editor.markedLines(), QList<int>({0, 3, 5}));
    EXPECT_EQ(editor.statementMarkAt(3), 1);
    EXPECT_EQ(editor.statementMarkAt(5), 4);
    EXPECT_EQ(editor.statementMarkAt(1), -1);

    // Two lines typed at the top move the marks down with their lines.
    QTextCursor c(editor.document());
    c.insertText(QStringLiteral("-- new\n\n"));
    EXPECT_EQ(editor.markedLines(), QList<int>({2, 5, 7}));

    const QRect marked = editor.gutterLineRect(5);
    ASSERT_FALSE(marked.isEmpty());
    QTest::mouseClick(editor.gutter(), Qt::LeftButton, {},
                      editor.gutter()->mapFrom(&editor, marked.center()));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<qsizetype>(), 1);

    const QRect unmarked = editor.gutterLineRect(1);
    QTest::mouseClick(editor.gutter(), Qt::LeftButton, {},
                      editor.gutter()->mapFrom(&editor, unmarked.center()));
    EXPECT_EQ(clicked.count(), 1);

    editor.setStatementMarks({lineStart(0)});
    EXPECT_EQ(editor.markedLines(), QList<int>({0}));
    editor.clearStatementMarks();
    EXPECT_TRUE(editor.markedLines().isEmpty());
}

TEST_F(Editor, StatementMarksFoundInAnyOrderAndPastTheEnd)
{
    editor.setPlainText(QStringLiteral("SELECT 1\nGO\n\nSELECT 2 GO SELECT 3\nGO\nSELECT 4"));
    const struct
    {
        QList<qsizetype> positions;
        QList<int> lines;
        QList<qsizetype> statements; // the mark on each of those lines
    } cases[] = {
        // Backwards: each one is found again from where it lies.
        {{lineStart(5), lineStart(3) + 4, 0}, {0, 3, 5}, {2, 1, 0}},
        // Forwards after a step back, and a position past the end on the last line.
        {{lineStart(3), 0, lineStart(1) + 1, 1000}, {0, 1, 3, 5}, {1, 2, 0, 3}},
        // The end of a line is still on that line.
        {{lineStart(1) - 1, lineStart(1)}, {0, 1}, {0, 1}},
    };
    for (const auto &c : cases) {
        editor.setStatementMarks(c.positions);
        EXPECT_EQ(editor.markedLines(), c.lines);
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(editor.statementMarkAt(c.lines[i]), c.statements[i]) << "line " << c.lines[i];
    }
}

TEST_F(Editor, GutterWidensWithTheLineCount)
{
    editor.setPlainText(QString(QStringLiteral("x\n")).repeated(8));
    const int narrow = editor.gutterWidth();
    EXPECT_EQ(editor.viewport()->geometry().left(), editor.contentsRect().left() + narrow);
    editor.setPlainText(QString(QStringLiteral("x\n")).repeated(123456));
    const int wide = editor.gutterWidth();
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(editor.viewport()->geometry().left(), editor.contentsRect().left() + wide);
    EXPECT_EQ(editor.gutter()->width(), wide);
}

TEST_F(Editor, CurrentLineIsShaded)
{
    editor.setPlainText(QStringLiteral("a\nb\nc"));
    QTextCursor c = editor.textCursor();
    c.setPosition(int(lineStart(2)));
    editor.setTextCursor(c);
    const auto selections = editor.extraSelections();
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections[0].cursor.blockNumber(), 2);
    EXPECT_TRUE(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
    EXPECT_NE(selections[0].format.background().color(), editor.palette().color(QPalette::Base));

    // A dark palette gives a dark shade, not a light one.
    QPalette dark = editor.palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    editor.setPalette(dark);
    EXPECT_LT(editor.extraSelections()[0].format.background().color().lightnessF(), 0.5);
}

namespace {

// Lines "line 0" .. "line n-1", each ended by a line break.
QString numberedLines(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    return text;
}

} // namespace

TEST_F(Editor, LongTextLoadsInSlicesAndKeepsWhatIsTypedMeanwhile)
{
    editor.setLoadAtOnceChars(2000);
    const QString text = numberedLines(20000);
    QSignalSpy finished(&editor, &ScriptEditor::loadingFinished);
    editor.loadText(text);
    ASSERT_TRUE(editor.isLoading());
    EXPECT_LT(editor.document()->blockCount(), 1000);
    auto *label = editor.findChild<QLabel *>(QStringLiteral("loading"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Loading... ")));
    EXPECT_TRUE(label->text().endsWith(QLatin1Char('%')));

    // One key at the top, and two at the end of what is in so far: those
    // stay together, after the line they followed, with the caret after them.
    editor.setFocus();
    QTest::keyClicks(&editor, QStringLiteral("A"));
    editor.moveCursor(QTextCursor::End);
    const qsizetype end = editor.textCursor().position() - 1; // in the file's text
    QTest::keyClicks(&editor, QStringLiteral("B"));
    QCoreApplication::processEvents(); // a slice or more comes in between
    QTest::keyClicks(&editor, QStringLiteral("C"));
    EXPECT_TRUE(editor.isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!editor.isLoading(), 30000);

    EXPECT_EQ(editor.toPlainText(), QStringLiteral("A") + text.left(end) + QStringLiteral("BC") + text.mid(end));
    EXPECT_EQ(editor.textCursor().position(), end + 3);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(label->isVisible());
    // Undo starts with the whole text in.
    EXPECT_TRUE(editor.document()->isUndoRedoEnabled());
    EXPECT_FALSE(editor.document()->isUndoAvailable());
    QTest::keyClicks(&editor, QStringLiteral("D"));
    editor.undo();
    EXPECT_EQ(editor.document()->characterCount(), text.size() + 4);
}

TEST_F(Editor, PlainTextOfALoadedTextIsTheDocumentsUntilAndAfterEdits)
{
    // Characters the document reads as line breaks or shows as blanks, and
    // CR (which loaded files never hold, but a caller might give).
    const QString tricky[] = {
        QString(),
        QStringLiteral("SELECT 1\nGO\n"),
        QStringLiteral("a\tb\n\n\nc"),
        QString::fromUtf16(u"no\u00a0break\u2028line\u2029para\ufdd0frame\ufdd1end"),
        QString::fromUtf16(u"pair \U0001F600 and \u00e9\u00a0"),
        QStringLiteral("cr lf\r\nlone cr\rend\r"),
    };
    for (const bool slices : {false, true}) {
        editor.setLoadAtOnceChars(slices ? 8 : ScriptEditor::kLoadAtOnceChars);
        for (const QString &text : tricky) {
            const QString what = QStringLiteral("%1 in %2").arg(text, slices ? "slices" : "one");
            editor.loadText(text);
            editor.finishLoading();
            EXPECT_EQ(editor.plainText(), editor.toPlainText()) << qPrintable(what);
        }
    }
    editor.setLoadAtOnceChars(ScriptEditor::kLoadAtOnceChars);

    // Edits after the load, in turn, each seen at once: one that keeps the
    // length, typing, undo and redo, a new text.
    editor.loadText(QStringLiteral("SELECT 1\nGO\nSELECT 2\n"));
    editor.setFocus();
    const std::pair<const char *, std::function<void()>> edits[] = {
        {"same length",
         [&] {
             QTextCursor c(editor.document());
             c.setPosition(7);
             c.setPosition(8, QTextCursor::KeepAnchor);
             c.insertText(QStringLiteral("9"));
         }},
        {"typed", [&] { QTest::keyClicks(&editor, QStringLiteral("x")); }},
        {"undo", [&] { editor.undo(); }},
        {"undo again", [&] { editor.undo(); }},
        {"redo", [&] { editor.redo(); }},
        {"new text", [&] { editor.setPlainText(QStringLiteral("other")); }},
    };
    for (const auto &[name, edit] : edits) {
        const QString before = editor.plainText();
        edit();
        EXPECT_NE(editor.plainText(), before) << name;
        EXPECT_EQ(editor.plainText(), editor.toPlainText()) << name;
    }

    // Typed into while loading: the loaded text alone is no longer the
    // editor's.
    editor.setLoadAtOnceChars(2000);
    const QString text = numberedLines(3000);
    editor.loadText(text);
    ASSERT_TRUE(editor.isLoading());
    editor.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&editor, QStringLiteral("A"));
    editor.finishLoading();
    EXPECT_EQ(editor.plainText(), QStringLiteral("A") + text);
}

TEST_F(Editor, TheGutterHasItsFinalWidthWhileALongTextLoads)
{
    // A change of the gutter's width while loading would make Qt lay out
    // every line loaded so far.
    editor.setLoadAtOnceChars(2000);
    editor.loadText(numberedLines(20000));
    ASSERT_TRUE(editor.isLoading());
    ASSERT_LT(editor.blockCount(), 1000);
    const int loading = editor.gutterWidth();
    const int viewport = editor.viewport()->width();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.isLoading(), 30000);
    EXPECT_EQ(editor.viewport()->width(), viewport);
    EXPECT_EQ(editor.gutterWidth(), loading);
    editor.setPlainText(numberedLines(20000));
    EXPECT_EQ(editor.gutterWidth(), loading);
}

TEST_F(Editor, TheScrollBarIsOnWhileALongTextLoadsAndAsItWasAfter)
{
    editor.setLoadAtOnceChars(2000);
    const struct
    {
        Qt::ScrollBarPolicy policy;
        const char *end;
    } cases[] = {
        {Qt::ScrollBarAsNeeded, "finish"},
        {Qt::ScrollBarAsNeeded, "new text"},
        {Qt::ScrollBarAlwaysOff, "finish"},
    };
    QScrollBar *bar = editor.verticalScrollBar();
    for (const auto &c : cases) {
        editor.setVerticalScrollBarPolicy(c.policy);
        editor.setPlainText(numberedLines(20000));
        const int range = bar->maximum();
        editor.setPlainText(QStringLiteral("x"));
        editor.loadText(numberedLines(20000));
        ASSERT_TRUE(editor.isLoading());
        const bool barWanted = c.policy != Qt::ScrollBarAlwaysOff;
        EXPECT_EQ(bar->isVisible(), barWanted) << c.end;
        // The scroll bar's range follows the text as it comes in.
        const int first = bar->maximum();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > first || !editor.isLoading(), 10000);
        if (std::string_view(c.end) == "finish") {
            editor.finishLoading();
            EXPECT_EQ(bar->maximum(), range) << c.end;
        } else {
            editor.setPlainText(QStringLiteral("x"));
        }
        EXPECT_EQ(editor.verticalScrollBarPolicy(), c.policy) << c.end;
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->isVisible(), barWanted && editor.document()->blockCount() > 1) << c.end;
    }
}

TEST_F(Editor, LoadingEndsAtOnceOrIsDroppedForAnotherText)
{
    editor.setLoadAtOnceChars(2000);
    const QString text = numberedLines(3000);
    QSignalSpy finished(&editor, &ScriptEditor::loadingFinished);
    const struct
    {
        const char *name;
        std::function<void()> act;
        QString expected;
        int signals;
    } cases[] = {
        {"finish", [&] { editor.finishLoading(); }, text, 1},
        {"new text", [&] { editor.setPlainText(QStringLiteral("other")); }, QStringLiteral("other"), 0},
        {"cleared", [&] { editor.clear(); }, QString(), 0},
        {"another load", [&] { editor.loadText(QStringLiteral("short")); }, QStringLiteral("short"), 0},
    };
    for (const auto &c : cases) {
        finished.clear();
        editor.loadText(text);
        ASSERT_TRUE(editor.isLoading()) << c.name;
        c.act();
        EXPECT_FALSE(editor.isLoading()) << c.name;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(); // no slice may follow
        EXPECT_EQ(editor.toPlainText(), c.expected) << c.name;
        EXPECT_EQ(finished.count(), c.signals) << c.name;
        EXPECT_TRUE(editor.document()->isUndoRedoEnabled()) << c.name;
    }
    // A text no longer than the limit goes in at once, as setPlainText.
    editor.loadText(text.left(2000));
    EXPECT_FALSE(editor.isLoading());
    EXPECT_EQ(editor.toPlainText(), text.left(2000));
}
