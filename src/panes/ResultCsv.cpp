#include "panes/ResultCsv.h"

#include "execution/ResultSet.h"

#include <QIODevice>
#include <QSaveFile>

namespace cvls {

namespace {

// UTF-16 to UTF-8 straight into the buffer; a lone surrogate becomes U+FFFD.
void appendUtf8(QByteArray &out, QStringView v)
{
    const char16_t *p = v.utf16();
    const qsizetype n = v.size();
    const qsizetype start = out.size();
    out.resize(start + n * 3);
    char *o = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = p[i];
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xc0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(char16_t(c), p[++i]);
            *o++ = char(0xf0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3f));
            *o++ = char(0x80 | ((cp >> 6) & 0x3f));
            *o++ = char(0x80 | (cp & 0x3f));
        } else {
            const char32_t cp = QChar::isSurrogate(c) ? 0xfffd : c;
            *o++ = char(0xe0 | (cp >> 12));
            *o++ = char(0x80 | ((cp >> 6) & 0x3f));
            *o++ = char(0x80 | (cp & 0x3f));
        }
    }
    out.resize(o - out.data());
}

void appendField(QByteArray &out, QStringView v)
{
    bool quote = false;
    for (const QChar c : v) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        appendUtf8(out, v);
        return;
    }
    out.append('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'"') {
            appendUtf8(out, v.sliced(run, i + 1 - run));
            out.append('"');
            run = i + 1;
        }
    }
    appendUtf8(out, v.sliced(run));
    out.append('"');
}

} // namespace

bool WriteResultCsv(const ResultSet &results, QIODevice &out)
{
    constexpr qsizetype kFlushAt = 1 << 20;
    QByteArray buffer;
    buffer.reserve(kFlushAt + (64 << 10));
    auto flush = [&] {
        const bool ok = out.write(buffer) == buffer.size();
        buffer.clear();
        return ok;
    };
    const qsizetype columns = results.fieldCount();
    for (qsizetype c = 0; c < columns; ++c) {
        if (c)
            buffer.append(',');
        appendField(buffer, results.field(c).Name);
    }
    buffer.append("\r\n");
    const qsizetype rows = results.rowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < columns; ++c) {
            if (c)
                buffer.append(',');
            if (!results.isNull(r, c))
                appendField(buffer, results.value(r, c));
        }
        buffer.append("\r\n");
        if (buffer.size() >= kFlushAt && !flush())
            return false;
    }
    return flush();
}

QString ExportResultCsv(const ResultSet &results, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!WriteResultCsv(results, file)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace cvls
