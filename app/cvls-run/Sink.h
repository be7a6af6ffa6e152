#pragma once

#include <QByteArray>
#include <QStringView>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

namespace cvls::cli {

// Appends text as a JSON string, quotes included: quotes, backslashes and
// every control character (code 0 too) escaped, the rest as UTF-8.
void AppendJsonString(QByteArray &out, QStringView text);
// The same without the quotes, for a string written in pieces.
void AppendJsonChars(QByteArray &out, QStringView text);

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
    // False once a write to the stream failed (a closed pipe, a full disk);
    // nothing is written after that.
    bool flush();
    // Flushes, then writes bytes straight to the stream (a big piece that
    // would only be copied into the buffer).
    bool write(const char *data, qsizetype size);
    bool failed() const { return mFailed; }
    // Why the first write failed (errno).
    int failure() const { return mErrno; }
    // Called once, on the first failed write, under the lock.
    void setOnFailure(std::function<void()> onFailure) { mOnFailure = std::move(onFailure); }
    // Taken around each write to the stream, so that another thread can
    // wait until no write is half done.
    void setLock(std::recursive_timed_mutex *lock) { mLock = lock; }

    QByteArray &buffer() { return mBuffer; }
    void maybeFlush()
    {
        if (mBuffer.size() >= kFlushAt)
            flush();
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    bool writeOut(const char *data, qsizetype size, bool fromBuffer);
    void append(const char *data, qsizetype n)
    {
        mBuffer.append(data, n);
        if (mBuffer.size() >= kFlushAt)
            flush();
    }

    std::FILE *mStream;
    QByteArray mBuffer;
    bool mFailed = false;
    int mErrno = 0;
    std::function<void()> mOnFailure;
    std::recursive_timed_mutex *mLock = nullptr;
};

} // namespace cvls::cli
