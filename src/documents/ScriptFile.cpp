#include "documents/ScriptFile.h"

#include "common/AppError.h"
#include "common/BufferFill.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <new>

namespace cvls {

namespace {

const QString kUnstorableText = QStringLiteral(
    "the text holds a character that cannot be stored in a file (an unpaired UTF-16 surrogate).");

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves undefined map to the C1
// code points of the same value.
//
// Our own table because Qt's converters know only the UTF encodings and
// Latin-1 by themselves: "windows-1252" by name works only when Qt is built
// with ICU (Debian's is; Qt's Windows and macOS packages and minimal builds
// are not), and a script must open the same everywhere. With ICU the result
// is the same, these five bytes included.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for c in Windows-1252, or -1.
int cp1252Byte(char16_t c) noexcept
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[size_t(i)] == c)
            return 0x80 + i;
    }
    return -1;
}

QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    PrepareBufferForFill(text.data(), bytes.size() * qsizetype(sizeof(QChar)));
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char b : bytes) {
        const auto u = uchar(b);
        *out++ = (u >= 0x80 && u < 0xA0) ? kCp1252High[u - 0x80] : char16_t(u);
    }
    return text;
}

// Every lone CR and lone LF as CR LF; the text itself when nothing changes.
QString withCrLf(QString text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

QByteArray encodeUtf8(const QString &text, bool bom)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += encoder.encode(text);
    if (encoder.hasError()) {
        throw AppError(errFileAccess, kUnstorableText);
    }
    return bytes;
}

// False when some character has no Windows-1252 byte.
bool encodeCp1252(const QString &text, QByteArray &bytes)
{
    bytes.resize(text.size());
    char *out = bytes.data();
    for (const QChar c : text) {
        const int b = cp1252Byte(c.unicode());
        if (b < 0)
            return false;
        *out++ = char(b);
    }
    return true;
}

QString describeFile(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(path);
}

[[noreturn]] void loadFailure(int number, const QString &path, const QString &reason)
{
    throw AppError(number,
                   QStringLiteral("Cannot open %1: %2").arg(describeFile(path), reason),
                   QStringLiteral("LoadScriptFile"));
}

[[noreturn]] void saveFailure(const QString &path, const QString &reason)
{
    throw AppError(errFileAccess,
                   QStringLiteral("Cannot save %1: %2").arg(describeFile(path), reason),
                   QStringLiteral("SaveScriptFile"));
}

QByteArray readWholeFile(QFile &file, const QString &path)
{
    // Read into one buffer of the size the file has, prepared for filling:
    // QIODevice::readAll on the same 40 MB file took 553 ms against 88 ms.
    const qint64 expected = file.size();
    QByteArray bytes;
    if (expected > 0) {
        bytes = QByteArray(expected, Qt::Uninitialized);
        PrepareBufferForFill(bytes.data(), expected);
        qint64 got = 0;
        while (got < expected) {
            const qint64 n = file.read(bytes.data() + got, expected - got);
            if (n < 0)
                loadFailure(errFileAccess, path, file.errorString());
            if (n == 0)
                break; // shrank while reading
            got += n;
        }
        bytes.resize(got);
    }
    // Whatever is there beyond the size first seen (a growing file, or a
    // device that reports no size).
    const QByteArray rest = file.readAll();
    if (file.error() != QFileDevice::NoError)
        loadFailure(errFileAccess, path, file.errorString());
    if (!rest.isEmpty())
        bytes += rest;
    return bytes;
}

} // namespace

ScriptFileText DecodeScriptBytes(QByteArrayView bytes)
{
    ScriptFileText result;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = bom ? bytes.sliced(3) : bytes;

    // Stateless: a sequence cut off at the end is an error, not held back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    QString text(body.size(), Qt::Uninitialized);
    PrepareBufferForFill(text.data(), body.size() * qsizetype(sizeof(QChar)));
    const QChar *end = decoder.appendToBuffer(text.data(), body);
    if (!decoder.hasError()) {
        text.resize(end - text.constData());
        text.squeeze();
        result.text = std::move(text);
        result.encoding = ScriptEncoding::Utf8;
        result.bom = bom;
        return result;
    }
    text = QString();
    result.text = decodeCp1252(bytes);
    result.encoding = ScriptEncoding::Windows1252;
    result.bom = false;
    return result;
}

ScriptFileText LoadScriptFile(const QString &path)
{
    if (path.isEmpty())
        loadFailure(errFileNotFound, path, QStringLiteral("no file name was given."));
    const QFileInfo info(path);
    if (!info.exists())
        loadFailure(errFileNotFound, path, QStringLiteral("the file does not exist."));
    if (info.isDir())
        loadFailure(errFileAccess, path, QStringLiteral("it is a folder, not a file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        loadFailure(errFileAccess, path, file.errorString() + u'.');
    try {
        const QByteArray bytes = readWholeFile(file, path);
        return DecodeScriptBytes(bytes);
    } catch (const std::bad_alloc &) {
        // A huge file or an endless device (/dev/zero): report, don't crash.
        loadFailure(errOutOfMemory, path,
                    QStringLiteral("there is not enough memory to load it."));
    }
}

void ScriptPieceDecoder::feedCheck(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (!mChecker.isValid())
        mChecker = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    mScratch.resize(mChecker.requiredSpace(bytes.size()));
    mChecker.appendToBuffer(mScratch.data(), bytes);
}

void ScriptPieceDecoder::settleStart()
{
    if (mStartSettled)
        return;
    mStartSettled = true;
    mBom = mStart.startsWith("\xEF\xBB\xBF");
    feedCheck(mBom ? QByteArrayView(mStart).sliced(3) : QByteArrayView(mStart));
}

void ScriptPieceDecoder::check(QByteArrayView piece)
{
    if (!mStartSettled) {
        const qsizetype take = qMin<qsizetype>(3 - mStart.size(), piece.size());
        mStart += piece.first(take);
        piece = piece.sliced(take);
        if (mStart.size() < 3)
            return;
        settleStart();
    }
    feedCheck(piece);
}

ScriptEncoding ScriptPieceDecoder::encoding()
{
    if (!mChecked) {
        mChecked = true;
        settleStart();
        // A sequence cut off at the end is an error when the bytes are decoded
        // whole; one more plain byte makes the running decoder say so too.
        if (mChecker.isValid())
            feedCheck("A");
        mScratch = QString();
    }
    return mChecker.isValid() && mChecker.hasError() ? ScriptEncoding::Windows1252 : ScriptEncoding::Utf8;
}

bool ScriptPieceDecoder::bom()
{
    return encoding() == ScriptEncoding::Utf8 && mBom;
}

void ScriptPieceDecoder::decode(QByteArrayView piece, QString &out)
{
    if (encoding() == ScriptEncoding::Windows1252) {
        out = decodeCp1252(piece);
        return;
    }
    if (mToSkip < 0) {
        mToSkip = mBom ? 3 : 0;
        mDecoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    }
    const qsizetype skip = qMin(mToSkip, piece.size());
    mToSkip -= skip;
    piece = piece.sliced(skip);
    out.resize(mDecoder.requiredSpace(piece.size()));
    const QChar *end = mDecoder.appendToBuffer(out.data(), piece);
    out.resize(end - out.constData());
}

QByteArray EncodeScriptText(const QString &text, ScriptEncoding encoding, bool bom,
                            ScriptSaveResult *result)
{
    const QString crlf = withCrLf(text);
    ScriptSaveResult outcome;
    QByteArray bytes;
    if (encoding == ScriptEncoding::Windows1252 && encodeCp1252(crlf, bytes)) {
        outcome.encoding = ScriptEncoding::Windows1252;
    } else {
        outcome.switchedToUtf8 = encoding == ScriptEncoding::Windows1252;
        outcome.encoding = ScriptEncoding::Utf8;
        bytes = encodeUtf8(crlf, bom && encoding == ScriptEncoding::Utf8);
    }
    if (result)
        *result = outcome;
    return bytes;
}

ScriptSaveResult SaveScriptFile(const QString &path, const QString &text, ScriptEncoding encoding,
                                bool bom)
{
    if (path.isEmpty())
        saveFailure(path, QStringLiteral("no file name was given."));
    ScriptSaveResult result;
    QByteArray bytes;
    try {
        bytes = EncodeScriptText(text, encoding, bom, &result);
    } catch (const AppError &) {
        saveFailure(path, kUnstorableText);
    }

    const QFileInfo info(path);
    if (info.isDir())
        saveFailure(path, QStringLiteral("it is a folder, not a file."));
    // Replacing goes through a new file and a rename, which the folder's
    // rights allow even for a read-only file: refuse as writing in place would.
    if (info.exists() && !info.isWritable())
        saveFailure(path, QStringLiteral("the file is read-only."));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        saveFailure(path, file.errorString() + u'.');
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        saveFailure(path, reason + u'.');
    }
    if (!file.commit())
        saveFailure(path, file.errorString() + u'.');
    return result;
}

} // namespace cvls
