#pragma once

#include <QList>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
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

// True for a keyword of standard SQL, in any case.
bool IsSqlKeyword(QStringView word);

// Highlights SQL in a script document. Only the comment state is carried
// from line to line, so an edit reformats the lines after it only when it
// opens or closes a block comment. A full pass (setDelimiter, setColours)
// makes the document report a change: ScriptEditor keeps that quiet.
class SqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit SqlHighlighter(QObject *parent = nullptr);

    // Off, lines get no formats (those they had are taken away). Staying
    // attached to the document either way avoids the deferred first pass
    // that attaching to a non-empty document starts.
    void setActive(bool on);
    bool isActive() const { return mActive; }

    // The statement delimiter to mark (the options' Delimitor).
    void setDelimiter(const QString &delimiter);
    QString delimiter() const { return mDelimiter; }

    // Colours derived from the editor's palette, readable on light and dark.
    void setColours(const QPalette &palette);
    QTextCharFormat format(SqlSpanKind kind) const { return mFormats[size_t(kind)]; }

    // Block states: whether a line ends inside a block comment.
    static constexpr int kCode = 0;
    static constexpr int kInComment = 1;

protected:
    void highlightBlock(const QString &text) override;

private:
    QString mDelimiter = QStringLiteral("GO");
    bool mActive = true;
    std::array<QTextCharFormat, kSqlSpanKinds> mFormats;
    QList<SqlSpan> mSpans;
};

} // namespace cvls
