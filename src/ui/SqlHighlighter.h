#pragma once

#include <QStringList>

#include <QElapsedTimer>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTimer>
#include <array>

namespace cvls {

enum class SqlSpanKind { Keyword, String, Number, LineComment, BlockComment, Delimiter };
inline constexpr int kSqlSpanKinds = 6;

struct SqlSpan
{
    int start;
    int length;
    SqlSpanKind kind;
    friend bool operator==(const SqlSpan &, const SqlSpan &) = default;
};

// Scans one line of a script. Block comments are found exactly as the
// splitter removes them ("/*" and "*/" are the only boundaries, whatever
// stands around them), so what shows as a comment is what never reaches the
// database. Strings, numbers, keywords and "--" comments are read in what
// remains; delimiter tokens are marked wherever the splitter would cut, even
// inside a string or a "--" comment, because it cuts there too. Later spans
// win where spans overlap. Returns whether the line ends inside a block
// comment; inComment says whether it starts in one.
bool ScanSqlLine(QStringView line, bool inComment, QStringView delimiter, QList<SqlSpan> &spans);

// Whether a line ends inside a block comment, as ScanSqlLine says, without
// the rest of its work.
bool SqlLineEndsInComment(QStringView line, bool inComment);

// True for a keyword of standard SQL, in any case.
bool IsSqlKeyword(QStringView word);
// Every keyword IsSqlKeyword knows, upper case, sorted.
QStringList SqlKeywords();

// Highlights SQL in a script document, lazily so that a big script opens
// quickly. Each line keeps in its block state whether it starts and ends
// inside a block comment, so an edit reformats the lines after it only when
// it opens or closes a comment. What an edit touches is formatted at once;
// when the comment state it hands on changes, a bounded number of lines
// follows at once and the rest in short slices from a zero timer, as do big
// insertions and a change of delimiter or colours. formatLines() formats the
// lines a view is about to show before the slices get there.
//
// A document of more lines than formatAllLimit() gets formats only on the
// lines a view asks for: formats live in a layout per line (hundreds of
// bytes each), which a big script cannot afford for every line. The slices
// and edits then keep only the comment state of each line in its block
// state, which costs nothing; a line asked for later is formatted with it.
//
// Formats go straight into the lines' layouts and are no edit: the document
// reports no change for them and the undo stack stays as it was.
//
// Not a QSyntaxHighlighter: that one formats every line an edit changes at
// once, in the edit's own call, and has no way to leave lines for later, so
// opening or replacing a big script would wait for all of it.
class SqlHighlighter : public QObject
{
    Q_OBJECT
public:
    explicit SqlHighlighter(QObject *parent = nullptr);
    ~SqlHighlighter() override;

    // Best attached while the document is still empty; attached to a full
    // one, the whole of it is formatted in slices.
    void setDocument(QTextDocument *document);
    QTextDocument *document() const { return mDocument; }

    // Off, lines get no formats (those they had are taken away).
    void setActive(bool on);
    bool isActive() const { return mActive; }

    // The statement delimiter to mark (the options' Delimitor).
    void setDelimiter(const QString &delimiter);
    QString delimiter() const { return mDelimiter; }

    // Colours derived from the editor's palette, readable on light and dark.
    void setColours(const QPalette &palette);
    QTextCharFormat format(SqlSpanKind kind) const { return mFormats[size_t(kind)]; }

    // Formats lines first..last (block numbers, clamped) now, with the right
    // comment state however far the slices still are from them.
    void formatLines(int first, int last);
    // Whether every line is formatted as it should be; past the limit,
    // whether every line's comment state is known.
    bool isComplete() const;
    // Does all that is left now, without waiting for the slices.
    void finish();

    // Past this many lines only the lines asked for are formatted.
    static constexpr int kFormatAllLines = 50000;
    int formatAllLimit() const { return mFormatAllLines; }
    void setFormatAllLimit(int lines);
    // Whether the document is past the limit.
    bool formatsOnlyLinesAskedFor() const { return mOnlyAskedFor; }
    // The line count a document being filled will reach (0: as it is), so
    // that its first lines are not all formatted before it passes the limit.
    void setLinesToCome(int lines);

    // Whether a formatted line ends inside a block comment.
    static bool endsInComment(const QTextBlock &block);
    // Lines scanned for their formats since attached (for tests: what an
    // edit costs).
    qint64 linesScanned() const { return mLinesScanned; }

    // Lines formatted at once after an edit before the rest goes to slices.
    static constexpr int kLinesAtOnce = 256;
    // Length of one slice in milliseconds, by the clock on the wall.
    static constexpr int kSliceMs = 4;

private:
    class Flush;
    void contentsChange(int from, int removed, int added);
    void restart();
    void slice();
    // Moves the frontier on by up to maxLines lines, and with a clock no
    // longer than kSliceMs after the clock was started.
    void advance(int maxLines, const QElapsedTimer *clock = nullptr);
    bool isDone(const QTextBlock &block, bool inComment) const;
    bool formatBlock(const QTextBlock &block, bool inComment, Flush &flush);
    // Notes only whether a line ends inside a block comment.
    bool stateOfBlock(const QTextBlock &block, bool inComment);
    // What the slices and edits do to a line: past the limit, lines that
    // were never formatted only get their comment state.
    bool updateBlock(const QTextBlock &block, bool inComment, Flush &flush);
    // Whether a line needs nothing more from the slices.
    bool isSettled(const QTextBlock &block, bool inComment) const;
    void checkLimit();
    void scheduleSlices();

    QTextDocument *mDocument = nullptr;
    QString mDelimiter = QStringLiteral("GO");
    bool mActive = true;
    std::array<QTextCharFormat, kSqlSpanKinds> mFormats;
    QList<SqlSpan> mSpans;
    // Every line before this one is formatted with the right comment state
    // (past the limit: has the right comment state).
    int mFrontier = 0;
    int mFormatAllLines = kFormatAllLines;
    int mLinesToCome = 0;
    bool mOnlyAskedFor = false;
    int mBlockCount = 0;
    // Changes with the delimiter, colours and switch, so that a line
    // formatted before one of them reads as not formatted.
    int mGeneration = 1;
    qint64 mLinesScanned = 0;
    QTimer *mTimer = nullptr;
};

} // namespace cvls
