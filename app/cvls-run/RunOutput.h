#pragma once

// Output of a script run: text for people, JSON and CSV for programs. Each
// statement is written as soon as it is done. Rows go through Sink, a
// buffered writer that encodes whole values at once (a million-row CSV is
// mostly this loop).

#include "CliOptions.h"
#include "execution/BatchRunner.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdio>
#include <cstring>
#include <memory>

namespace cvls::cli {

// Buffered UTF-8 writer on a C stream.
class Sink
{
public:
    explicit Sink(std::FILE *stream) : mStream(stream) { mBuffer.reserve(kFlushAt + 4096); }
    ~Sink() { flush(); }

    void put(char c)
    {
        mBuffer.append(c);
        if (mBuffer.size() >= kFlushAt)
            flush();
    }
    void put(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void put(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    void put(QStringView text) { putUtf8(text); }
    void putNumber(qint64 n) { put(QByteArray::number(n)); }
    void putUtf8(QStringView text);
    void flush();
    bool failed() const { return mFailed; }

    QByteArray &buffer() { return mBuffer; }
    void maybeFlush()
    {
        if (mBuffer.size() >= kFlushAt)
            flush();
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    void append(const char *data, qsizetype n)
    {
        mBuffer.append(data, n);
        if (mBuffer.size() >= kFlushAt)
            flush();
    }

    std::FILE *mStream;
    QByteArray mBuffer;
    bool mFailed = false;
};


class RunOutput
{
public:
    virtual ~RunOutput() = default;
    // count: the statements the splitter found (0 for the lone empty record).
    virtual void begin(qsizetype count) = 0;
    // One statement of the run, 0-based index, after it ran.
    virtual void statement(qsizetype index, const SQLStatement &statement) = 0;
    virtual void end(const RunReport &report) = 0;

    static std::unique_ptr<RunOutput> create(OutputFormat format, Sink &out, Sink &err);
};

} // namespace cvls::cli
