#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>

class QTimer;

namespace cvls {

class SqlHighlighter;

// The script editor `rtbSQLScript`: a plain text editor with line numbers in
// a gutter, the caret's line shaded, SQL highlighting that can be turned off,
// and after a parse a mark in the gutter at each statement's first line.
// Highlighting is lazy: the lines about to be painted are formatted first.
class ScriptEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ScriptEditor(QWidget *parent = nullptr);
    ~ScriptEditor() override;

    void setHighlighting(bool on);
    bool highlighting() const;
    void setDelimiter(const QString &delimiter);
    SqlHighlighter *highlighter() const { return mHighlighter; }

    // Marks the line holding each position (editor offsets, one per statement
    // index; a negative one gets no mark). Replaces the marks shown; the marks
    // then follow their lines through edits.
    void setStatementMarks(const QList<qsizetype> &positions);
    void clearStatementMarks();
    // The statement whose mark stands on a line (0-based), -1 for none; and
    // the lines with a mark, in order.
    qsizetype statementMarkAt(int line) const;
    QList<int> markedLines() const;
    // Marks the line holding position as that of a failed statement: its
    // mark turns red and a click on it names this statement. Marks are
    // replaced by the next setStatementMarks.
    void markFailedStatement(qsizetype position, qsizetype index);
    // The failed statement whose mark stands on a line, -1 for none.
    qsizetype failedMarkAt(int line) const;

    // Shades the text [from, to) for a moment, to show what is about to run.
    void flashRange(qsizetype from, qsizetype to);
    // The shaded range while it shows; an empty cursor otherwise.
    QTextCursor flashedRange() const { return mFlash; }

    int gutterWidth() const;
    // The gutter's rectangle of a line in editor coordinates (empty when the
    // line is not shown).
    QRect gutterLineRect(int line) const;
    QWidget *gutter() const { return mGutter; }

Q_SIGNALS:
    // The user clicked the mark of this statement.
    void statementMarkClicked(qsizetype index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class ScriptGutter;
    void paintGutter(QPaintEvent *event);
    void gutterPressed(const QPoint &pos);
    void updateGutterWidth();
    int markWidth() const;
    void updateGutter(const QRect &rect, int dy);
    void shadeCurrentLine();
    void formatVisibleLines();
    void applyPalette();
    void keepMarksOnTheirText(int from, int removed, int added);

    QWidget *mGutter = nullptr;
    SqlHighlighter *mHighlighter = nullptr;
    bool mHighlighting = true;
    int mDigits = 0;
    bool mHasMarks = false;
    QTextCursor mFlash;
    QTimer *mFlashTimer = nullptr;
};

} // namespace cvls
