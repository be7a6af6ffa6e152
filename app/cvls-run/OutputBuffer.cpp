/*
 * Gathers bytes in one buffer and hands them to a C stream in large blocks, turning UTF-16 text
 * into UTF-8 or JSON escapes on the way. The write methods call reserveMore() before they append,
 * and that flushes first when the new bytes would pass kFlushAt. A failure is remembered in
 * mFailed: later output is dropped, and flush() keeps returning false.
 */
#include "OutputBuffer.h"

namespace cvls::cli {

OutputBuffer::OutputBuffer(std::FILE *stream) : mStream(stream)
{
    mBuffer.reserve(kFlushAt + 64);
}

OutputBuffer::~OutputBuffer()
{
    flush();
}

bool OutputBuffer::flush()
{
    if (!mBuffer.isEmpty() && !mFailed) {
        if (std::fwrite(mBuffer.constData(), 1, size_t(mBuffer.size()), mStream)
            != size_t(mBuffer.size()))
            mFailed = true;
    }
    // Done after a failure too, so a dead stream doesn't let the buffer grow without end.
    mBuffer.resize(0);
    if (!mFailed && std::fflush(mStream) != 0)
        mFailed = true;
    return !mFailed;
}

void OutputBuffer::write(const char *text)
{
    write(QByteArrayView(text));
}

void OutputBuffer::write(QByteArrayView bytes)
{
    // The flush comes before the append, so a piece longer than kFlushAt still goes in whole and
    // the buffer grows for it.
    reserveMore(bytes.size());
    mBuffer.append(bytes);
}

void OutputBuffer::writeNumber(qint64 n)
{
    write(QByteArrayView(QByteArray::number(n)));
}

namespace {

// Appends c (a code point) as UTF-8.
inline void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 2 and the last six are
        // 0x2C.
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// Walks text by code points; lone surrogates are reported as themselves
// with lone set.
template <typename F> void forEachCodePoint(QStringView text, F f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            f(QChar::surrogateToUcs4(c, text[i + 1].unicode()), false);
            // The low half was used up with the high one.
            ++i;
        } else {
            f(char32_t(c), QChar::isSurrogate(c));
        }
    }
}

} // namespace

void OutputBuffer::writeText(QStringView text)
{
    forEachCodePoint(text, [this](char32_t c, bool lone) {
        // Four bytes is the longest form appendUtf8() makes.
        reserveMore(4);
        appendUtf8(mBuffer, lone ? char32_t(0xFFFD) : c);
    });
}

void OutputBuffer::writeJsonString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    forEachCodePoint(text, [this](char32_t c, bool lone) {
        reserveMore(6);
        switch (c) {
        case u'"': mBuffer.append("\\\""); return;
        case u'\\': mBuffer.append("\\\\"); return;
        case u'\b': mBuffer.append("\\b"); return;
        case u'\f': mBuffer.append("\\f"); return;
        case u'\n': mBuffer.append("\\n"); return;
        case u'\r': mBuffer.append("\\r"); return;
        case u'\t': mBuffer.append("\\t"); return;
        default: break;
        }
        if (c < 0x20 || lone) {
            const char esc[] = {'\\', 'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15],
                                hex[(c >> 4) & 15], hex[c & 15]};
            mBuffer.append(esc, 6);
            return;
        }
        appendUtf8(mBuffer, c);
    });
}

} // namespace cvls::cli
