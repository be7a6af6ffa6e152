#pragma once

#include "common/AppError.h" // the file error numbers

#include <QString>
#include <QStringDecoder>

namespace cvls {

// How a script file's bytes stand for its text.
enum class ScriptEncoding {
    Utf8,        // the locale's code page here
    Windows1252, // any file that is not valid UTF-8; the five bytes the code
                 // page leaves undefined stand for U+0081, U+008D, U+008F,
                 // U+0090 and U+009D, so every byte survives a round trip
};

struct ScriptFileText
{
    QString text;             // as stored: line breaks and code-0 characters untouched
    ScriptEncoding encoding = ScriptEncoding::Utf8;
    bool bom = false;         // the file began with a UTF-8 byte-order mark (not part of text)
};

struct ScriptSaveResult
{
    ScriptEncoding encoding = ScriptEncoding::Utf8; // what was written
    // The text held characters Windows-1252 cannot store, so the file was
    // written as UTF-8 instead of losing them; the caller should tell the user.
    bool switchedToUtf8 = false;
};

// Reads the whole file. Valid UTF-8 (with or without a byte-order mark) is
// taken as UTF-8, anything else as Windows-1252. Line breaks stay as stored
// (CR LF, LF or lone CR). Throws AppError (errFileNotFound, errFileAccess,
// errOutOfMemory for a file too big for memory) whose description names the
// file and the reason.
ScriptFileText LoadScriptFile(const QString &path);

// Writes text in the given encoding (with the byte-order mark when bom is set
// and the encoding is UTF-8), every line break as CR LF: lone LF and lone CR
// become CR LF, CR LF stays. The file is replaced atomically: on any failure
// the old file is untouched and AppError (errFileAccess) is thrown, its
// description naming the file and the reason. An existing file that is
// read-only is not replaced. Text that Windows-1252 cannot hold is written as
// UTF-8 (see ScriptSaveResult); text that no encoding can hold (an unpaired
// UTF-16 surrogate) is refused with AppError.
ScriptSaveResult SaveScriptFile(const QString &path, const QString &text, ScriptEncoding encoding,
                                bool bom);

// The bytes SaveScriptFile writes, without touching any file. Throws AppError
// for text no encoding can hold.
QByteArray EncodeScriptText(const QString &text, ScriptEncoding encoding, bool bom,
                            ScriptSaveResult *result = nullptr);

// The text LoadScriptFile gives for these bytes.
ScriptFileText DecodeScriptBytes(QByteArrayView bytes);

// Decodes a script handed over in pieces (cut anywhere) as DecodeScriptBytes
// decodes it whole, for a file too big to hold twice. The encoding depends on
// every byte, so all pieces go through check() first; then, from the first
// piece again, through decode().
class ScriptPieceDecoder
{
public:
    void check(QByteArrayView piece);
    // After the last check(): the encoding and whether a byte-order mark leads.
    ScriptEncoding encoding();
    bool bom();
    // The text of the piece, replacing out.
    void decode(QByteArrayView piece, QString &out);
    // Back to the first piece for decode().
    void rewind() { mToSkip = -1; }

private:
    void feedCheck(QByteArrayView bytes);
    void settleStart();

    QByteArray mStart; // the first bytes, until they show whether a mark leads
    bool mStartSettled = false;
    bool mBom = false;
    bool mChecked = false;
    QStringDecoder mChecker;
    QString mScratch;
    QStringDecoder mDecoder;
    qsizetype mToSkip = -1; // bytes of the mark still to drop while decoding
};

} // namespace cvls
