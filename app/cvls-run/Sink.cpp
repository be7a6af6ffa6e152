/*
 * Encodes UTF-16 text as UTF-8, plain or JSON-escaped, and moves buffered bytes to a C stream.
 * Both flush and write end in writeOut, which takes the lock, touches the stream and records a
 * failure. The first failure is final: later bytes are dropped and the calls return false.
 */
#include "Sink.h"

#include "common/Utf8.h"

#include <cerrno>

namespace cvls::cli {

namespace {

inline const char16_t *chars(QStringView v)
{
    return reinterpret_cast<const char16_t *>(v.utf16());
}

inline void encodeUtf8(QByteArray &out, const char16_t *s, qsizetype n)
{
    AppendUtf8(out, QStringView(s, n));
}

} // namespace

void AppendJsonString(QByteArray &out, QStringView v)
{
    out.append('"');
    AppendJsonChars(out, v);
    out.append('"');
}

void AppendJsonChars(QByteArray &out, QStringView v)
{
    const char16_t *s = chars(v);
    const qsizetype n = v.size();
    // Start of the stretch not yet copied. For a"b the quote at index 1 copies a, sets run to 2
    // and adds the escape; b is copied after the loop.
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        encodeUtf8(out, s + run, i - run);
        run = i + 1;
        switch (c) {
        case u'"':
            out.append("\\\"");
            break;
        case u'\\':
            out.append("\\\\");
            break;
        case u'\n':
            out.append("\\n");
            break;
        case u'\r':
            out.append("\\r");
            break;
        case u'\t':
            out.append("\\t");
            break;
        case u'\b':
            out.append("\\b");
            break;
        case u'\f':
            out.append("\\f");
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out.append(buf);
        }
        }
    }
    encodeUtf8(out, s + run, n - run);
}

void Sink::putUtf8(QStringView text)
{
    encodeUtf8(mBuffer, chars(text), text.size());
    if (mBuffer.size() >= kFlushAt)
        flush();
}

bool Sink::flush()
{
    return writeOut(mBuffer.constData(), mBuffer.size(), true);
}

bool Sink::write(const char *data, qsizetype size)
{
    // The buffer goes first to keep the bytes in order; if that fails, data is not written.
    return flush() && writeOut(data, size, false);
}

bool Sink::writeOut(const char *data, qsizetype size, bool fromBuffer)
{
    std::unique_lock<std::recursive_timed_mutex> guard;
    // The mutex is recursive because callers such as ScriptRun::writeUpTo already hold it when
    // they flush.
    if (mLock)
        guard = std::unique_lock(*mLock);
    if (mFailed) {
        mBuffer.resize(0);
        return false;
    }
    // Cleared so that a failure which sets no errno is recorded as 0, not as some earlier error.
    errno = 0;
    bool ok = size == 0 || std::fwrite(data, 1, size_t(size), mStream) == size_t(size);
    if (fromBuffer)
        mBuffer.resize(0); // keeps the capacity for the next round
    // Pushes the bytes out of the C library's own buffer too, so a full disk or closed pipe shows
    // up now.
    ok = ok && std::fflush(mStream) == 0;
    if (!ok) {
        mFailed = true;
        mErrno = errno;
        if (mOnFailure)
            mOnFailure();
    }
    return ok;
}

} // namespace cvls::cli
