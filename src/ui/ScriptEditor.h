#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

class QLabel;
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

    // Replaces the text, as setPlainText does. A long text shows its start
    // at once and the rest follows in slices from the event loop, the editor
    // taking keys meanwhile: edits stay where they are made (they cannot be
    // undone until the whole text is in), and the rest goes on after the last
    // line that was in when the edit came.
    void loadText(QString text);
    // The text as toPlainText() gives it. Until the first edit after
    // loadText, that is the loaded text itself, shared instead of copied out
    // of the document (a big script's F8 spent half its time on the copy).
    QString plainText() const;
    // These drop what is left of a text being loaded first.
    void setPlainText(const QString &text);
    void clear();
    bool isLoading() const;
    // Puts in all that is left of a text being loaded, now (before the whole
    // text is read, saved or searched).
    void finishLoading();
    // Drops what is left of a text being loaded (another text replaces it).
    void stopLoading();
    // True while the editor itself adds loaded text: that is no edit.
    bool isAddingLoadedText() const { return mAddingLoadedText; }
    // How much of the text being loaded is in, 0 to 100.
    int loadedPercent() const;
    // A text longer than this many characters is loaded in slices.
    static constexpr qsizetype kLoadAtOnceChars = 16 << 20;
    // Tests load short texts in slices: the first piece and the pieces after
    // it are no longer than this either.
    void setLoadAtOnceChars(qsizetype chars) { mLoadAtOnce = std::max<qsizetype>(1, chars); }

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
    // The last slice of a text loaded in slices is in (not sent when the
    // loading was stopped).
    void loadingFinished();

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
    void addLoadedText(qsizetype upTo);
    void loadSlice();
    // Lets the view see the pieces added quietly.
    void showLoadedText();
    void endLoading();
    void placeLoadLabel();
    void keepText(QString text);
    void dropKeptText();

    QWidget *mGutter = nullptr;
    SqlHighlighter *mHighlighter = nullptr;
    bool mHighlighting = true;
    int mDigits = 0;
    bool mHasMarks = false;
    QTextCursor mFlash;
    QTimer *mFlashTimer = nullptr;
    // The text being loaded, how far it is in, and where the rest goes.
    QString mLoadText;
    qsizetype mLoadedChars = 0;
    QTextCursor mLoadEnd;
    qsizetype mLoadAtOnce = kLoadAtOnceChars;
    QTimer *mLoadTimer = nullptr;
    QLabel *mLoadLabel = nullptr;
    bool mAddingLoadedText = false;
    // The line count of the whole text being loaded, 0 when none is.
    int mLinesLoading = 0;
    // The scroll bar's policy, kept on while a text is loaded in slices.
    Qt::ScrollBarPolicy mScrollBarWhenLoaded = Qt::ScrollBarAsNeeded;
    // The text loadText was given, while the document's revision says it is
    // still the editor's text; whether it was checked for characters that
    // toPlainText() turns into others.
    mutable QString mKeptText;
    mutable bool mKeptChecked = false;
    mutable bool mHasKeptText = false;
    int mKeptRevision = -1;
};

} // namespace cvls
