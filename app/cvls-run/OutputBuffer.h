#pragma once

#include <QByteArray>
#include <QStringView>
#include <cstdio>

namespace cvls::cli {

// Buffered UTF-8 output on a C stream, so a big script is written in pieces
// instead of as one string.
class OutputBuffer
{
public:
    explicit OutputBuffer(std::FILE *stream);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    void write(const char *text);
    void write(QByteArrayView bytes);
    void writeNumber(qint64 n);
    // Text as UTF-8; a lone surrogate (no character) becomes U+FFFD.
    void writeText(QStringView text);
    // Text as the inside of a JSON string: quotes, backslashes and every
    // control character (code 0 included) escaped, the rest as UTF-8.
    void writeJsonString(QStringView text);

    // False once a write to the stream failed (a closed pipe, a full disk).
    bool flush();

private:
    void reserveMore(qsizetype n)
    {
        if (mBuffer.size() + n > kFlushAt)
            flush();
    }

    static constexpr qsizetype kFlushAt = 1 << 16;
    std::FILE *mStream;
    QByteArray mBuffer;
    bool mFailed = false;
};

} // namespace cvls::cli
