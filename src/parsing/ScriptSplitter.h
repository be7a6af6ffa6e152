#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>

namespace cvls {

class ResultSet;
struct StatementDetails;
struct StatementOrigin;
struct StatementOriginContext;
enum class ScriptErrorMode : int8_t;

enum StatementStatus : int32_t {
    ssEmpty = 0,
    ssOK = 1,
    ssRows = 2,
    ssError = 3,
};

enum OutputPane : int32_t {
    opSQL = 0,
    opData = 1,
    opMessage = 2,
};

// A read-only piece of a shared text. Statement texts are slices of the one
// comment-free script text, so splitting a big script does not copy it per
// statement.
class TextSlice
{
public:
    TextSlice() = default;
    explicit TextSlice(QString text);
    TextSlice(std::shared_ptr<const QString> buffer, qsizetype offset, qsizetype length);

    QStringView view() const noexcept
    {
        return mBuffer ? QStringView(*mBuffer).mid(mOffset, mLength) : QStringView();
    }
    QString toString() const { return view().toString(); }
    qsizetype size() const noexcept { return mLength; }
    bool isEmpty() const noexcept { return mLength == 0; }
    // Extends the slice over the next n characters of its buffer.
    void extend(qsizetype n) noexcept { mLength += n; }

    friend bool operator==(const TextSlice &a, QStringView b) noexcept { return a.view() == b; }

private:
    std::shared_ptr<const QString> mBuffer;
    qsizetype mOffset = 0;
    qsizetype mLength = 0;
};

// Where a statement of a script split with its commands came from, in 16
// bytes: its line and length here, the rest (file, ":on error", run count, a
// failure) in a context it shares with its neighbours. The contexts belong
// to a table that the statement's text keeps alive, so a handle is valid as
// long as it stays with the SQLText it was given with.
class StatementOriginRef
{
public:
    StatementOriginRef() = default;
    StatementOriginRef(const StatementOriginContext *context, qsizetype line, qsizetype sourceLength) noexcept
        : mContext(context), mLine(uint32_t(line)), mSourceLength(uint32_t(sourceLength))
    {
    }

    explicit operator bool() const noexcept { return mContext != nullptr; }
    // The whole origin, as a value. Only for a set handle, as are the rest.
    StatementOrigin value() const;
    struct Arrow;
    Arrow operator->() const;

    const QString &file() const noexcept;
    qsizetype line() const noexcept;
    qsizetype repeat() const noexcept;
    qsizetype repeats() const noexcept;
    ScriptErrorMode onError() const noexcept;
    bool included() const noexcept;
    qsizetype sourceLength() const noexcept;
    const QString &failure() const noexcept;
    const StatementOriginContext *context() const noexcept { return mContext; }

private:
    const StatementOriginContext *mContext = nullptr;
    uint32_t mLine = 0;
    uint32_t mSourceLength = 0;
};

struct SQLStatement
{
    TextSlice SQLText;
    std::shared_ptr<ResultSet> Results;
    // Set once the statement ran; holds any result sets after the first.
    // One pointer, so that a big script's list of statements stays small.
    std::shared_ptr<const StatementDetails> Details;
    QString Message;
    int32_t Status = ssEmpty;
    int32_t Pane = opSQL;
    // Offset of the first token in the comment-free text that was parsed.
    qsizetype StartPos = 0;
    // Offset of the same token in the text as given, comments included.
    qsizetype SourcePos = 0;
    // Only for scripts split with their commands: file, line and what the
    // commands asked of the statement's run.
    StatementOriginRef Origin;
};

// Never empty once filled: a text without statements gives one ssEmpty record.
using StatementList = QList<SQLStatement>;

// Replaces the list with the statements of text; returns how many were found.
// Block comments go first ("/*" and "*/" are the only boundaries), then the
// rest is cut at every token equal to the delimiter, case ignored. A delimiter
// that is not exactly one token never matches. The list is never empty: a text
// without statements gives one ssEmpty record (and returns 0).
qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix);

// Places [from, to) of a text that a split leaves out as if they were not
// there (script command lines): ascending, apart, each outside block
// comments.
struct TextCut
{
    qsizetype from = 0;
    qsizetype to = 0;
};
using TextCuts = QList<TextCut>;

// SplitScript over the text without the cuts, which are never copied out:
// SourcePos and the statement texts are those of the text as given.
qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix, const TextCuts &cuts);

// The same, calling found(i) as soon as statement i is in the list (the list
// was reserved for all of them: it is not moved while found runs), while its
// text is still fresh in the cache. Not called for the empty record.
// keep, when set, lives as long as any of the statement texts.
qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix, const TextCuts &cuts, const std::function<void(qsizetype)> &found,
                      std::shared_ptr<const void> keep = {});

// The places where lines a split leaves out may start, looked for in the
// walk that removes comments, so that the text is read once for both.
struct TextCutMarks
{
    char16_t mark = 0;        // such a character (0 for none)
    char16_t folded = 0;      // one that is this with bit 5 set (0 for none) ...
    bool beyondAscii = false; // ... or any beyond ASCII, where the character
    qsizetype gap = 1;        // `gap` places on is a space or a tab
    // Called for each such place in ascending order, in comments too; may
    // append cuts to the split's list, none starting before the place's line.
    // False gives the split up.
    std::function<bool(qsizetype)> found;
};

// The same with the cuts that marks.found lists as the split meets them.
// Returns -1, the list left empty, when it gave up.
qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix, const TextCuts &cuts, const TextCutMarks &marks,
                      const std::function<void(qsizetype)> &found, std::shared_ptr<const void> keep = {});

// SplitScript for a text handed over in pieces, for one too big to hold
// whole: each statement is reported (its StartPos and text) once the pieces
// after it show where it ends, just as SplitScript would give it. Pieces may
// be cut anywhere; what is held is about one piece and the statement being
// read.
class ScriptSplitStream
{
public:
    using StatementFound = std::function<void(qsizetype startPos, QStringView text)>;
    ScriptSplitStream(const QString &delimiter, bool postfix, StatementFound found);
    ~ScriptSplitStream();
    void append(QStringView piece);
    // Ends the text: reports the last statement and returns how many there
    // were. With none, openStart() is the StartPos of SplitScript's ssEmpty record.
    qsizetype finish();
    qsizetype openStart() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Offsets of a text for offsets of its comment-free text (what SplitScript
// cuts), asked in ascending order. The text (and cuts) must outlive it.
class CommentFreeOffsets
{
public:
    explicit CommentFreeOffsets(QStringView text, const TextCuts *cuts = nullptr);
    ~CommentFreeOffsets();
    qsizetype sourceOffset(qsizetype cleanOffset);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// "Successfully parsed"
extern const QString kParsedMessage;

} // namespace cvls

// Both hold only shared_ptr, QString and plain values, none of which points
// into itself, so the list may grow by moving their bytes (realloc) instead
// of constructing copies: that keeps the peak memory of a big split low.
Q_DECLARE_TYPEINFO(cvls::TextSlice, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(cvls::SQLStatement, Q_RELOCATABLE_TYPE);
