#include "Sink.h"

#include <cstdint>

namespace cvls::cli {

namespace {

// UTF-16 to UTF-8 straight into the buffer; an unpaired surrogate becomes
// U+FFFD.
inline void encodeUtf8(QByteArray &out, const char16_t *s, qsizetype n)
{
    const qsizetype start = out.size();
    out.resize(start + n * 3);
    char *p = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *p++ = char(0xc0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3f));
            continue;
        }
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (uint32_t(s[i + 1]) - 0xdc00);
            ++i;
            *p++ = char(0xf0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3f));
            *p++ = char(0x80 | ((c >> 6) & 0x3f));
            *p++ = char(0x80 | (c & 0x3f));
            continue;
        }
        if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;
        *p++ = char(0xe0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3f));
        *p++ = char(0x80 | (c & 0x3f));
    }
    out.resize(p - out.data());
}

inline const char16_t *chars(QStringView v)
{
    return reinterpret_cast<const char16_t *>(v.utf16());
}

} // namespace

void AppendUtf8(QByteArray &out, QStringView text)
{
    encodeUtf8(out, chars(text), text.size());
}

void AppendJsonString(QByteArray &out, QStringView v)
{
    out.append('"');
    const char16_t *s = chars(v);
    const qsizetype n = v.size();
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
    out.append('"');
}

void Sink::putUtf8(QStringView text)
{
    encodeUtf8(mBuffer, chars(text), text.size());
    if (mBuffer.size() >= kFlushAt)
        flush();
}

bool Sink::flush()
{
    std::unique_lock<std::recursive_mutex> guard;
    if (mLock)
        guard = std::unique_lock(*mLock);
    if (!mBuffer.isEmpty() && !mFailed
        && std::fwrite(mBuffer.constData(), 1, size_t(mBuffer.size()), mStream)
               != size_t(mBuffer.size()))
        mFailed = true;
    mBuffer.resize(0); // keeps the capacity for the next round
    if (!mFailed && std::fflush(mStream) != 0)
        mFailed = true;
    return !mFailed;
}

} // namespace cvls::cli
