#include "ui/ScriptEditor.h"
#include "ui/SqlHighlighter.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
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
