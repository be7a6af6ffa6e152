#include "RunOutput.h"

#include "ParsedOutput.h"

#include "execution/ResultSet.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// ---------------------------------------------------------------- text

class TextOutput : public RunOutput
{
public:
    explicit TextOutput(Sink &out) : mOut(out) {}
    void begin(qsizetype) override {}
    // "-- SQL 01 (rows): Ran Successfully", then the rows as a table.
    void statement(qsizetype index, const SQLStatement &s) override
    {
        mOut.put("-- SQL ");
        mOut.put(QByteArray::number(index + 1).rightJustified(2, '0'));
        mOut.put(" (");
        mOut.put(StatusName(s.Status));
        mOut.put("): ");
        QString message = s.Message;
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        mOut.put(message);
        mOut.put('\n');
        if (s.Results)
            table(*s.Results);
    }
    void end(const RunReport &report) override
    {
        QString text = report.text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        mOut.put(text);
        mOut.put('\n');
    }

private:
    // Control characters would break the alignment: shown escaped.
    static QString shown(QStringView v)
    {
        QString s;
        s.reserve(v.size());
        for (QChar c : v) {
            if (c == u'\n')
                s += QStringLiteral("\\n");
            else if (c == u'\r')
                s += QStringLiteral("\\r");
            else if (c == u'\t')
                s += QStringLiteral("\\t");
            else
                s += c;
        }
        return s;
    }
    static bool plain(QStringView v)
    {
        for (QChar c : v)
            if (c == u'\n' || c == u'\r' || c == u'\t')
                return false;
        return true;
    }
    void cell(QStringView v, qsizetype width, bool last)
    {
        if (plain(v)) {
            mOut.put(v);
        } else {
            mOut.put(shown(v));
        }
        if (!last)
            for (qsizetype i = shown(v).size(); i < width; ++i)
                mOut.put(' ');
    }
    void table(const ResultSet &rs)
    {
        const qsizetype cols = rs.fieldCount();
        std::vector<qsizetype> width(size_t(cols), 0);
        static const QString null = QStringLiteral("NULL");
        for (qsizetype c = 0; c < cols; ++c)
            width[size_t(c)] = shown(rs.field(c).Name).size();
        for (qsizetype r = 0; r < rs.rowCount(); ++r)
            for (qsizetype c = 0; c < cols; ++c) {
                const qsizetype w = rs.isNull(r, c) ? 4 : (plain(rs.value(r, c)) ? rs.value(r, c).size() : shown(rs.value(r, c)).size());
                width[size_t(c)] = std::max(width[size_t(c)], w);
            }
        for (qsizetype c = 0; c < cols; ++c) {
            cell(rs.field(c).Name, width[size_t(c)], c + 1 == cols);
            if (c + 1 < cols)
                mOut.put(" | ");
        }
        mOut.put('\n');
        for (qsizetype c = 0; c < cols; ++c) {
            for (qsizetype i = 0; i < width[size_t(c)]; ++i)
                mOut.put('-');
            if (c + 1 < cols)
                mOut.put("-+-");
        }
        mOut.put('\n');
        for (qsizetype r = 0; r < rs.rowCount(); ++r) {
            for (qsizetype c = 0; c < cols; ++c) {
                cell(rs.isNull(r, c) ? QStringView(null) : rs.value(r, c), width[size_t(c)], c + 1 == cols);
                if (c + 1 < cols)
                    mOut.put(" | ");
            }
            mOut.put('\n');
        }
        mOut.put('(');
        mOut.putNumber(rs.rowCount());
        mOut.put(rs.rowCount() == 1 ? " row)\n" : " rows)\n");
    }

    Sink &mOut;
};

// ---------------------------------------------------------------- JSON

void jsonString(QByteArray &out, QStringView v)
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

// The shape of --parse-only, extended: each statement may add "columns"
// and "rows"; the object ends with the report's counts.
class JsonOutput : public RunOutput
{
public:
    explicit JsonOutput(Sink &out) : mOut(out) {}
    void begin(qsizetype count) override
    {
        QByteArray &b = mOut.buffer();
        b.append("{\"count\": ").append(QByteArray::number(count)).append(", \"statements\": [");
    }
    void statement(qsizetype index, const SQLStatement &s) override
    {
        QByteArray &b = mOut.buffer();
        b.append(index == 0 ? "{\"index\": " : ", {\"index\": ").append(QByteArray::number(index));
        b.append(", \"startPos\": ").append(QByteArray::number(s.StartPos));
        b.append(", \"status\": \"").append(StatusName(s.Status)).append('"');
        b.append(", \"message\": ");
        jsonString(b, s.Message);
        b.append(", \"text\": ");
        jsonString(b, s.SQLText.view());
        if (s.Results) {
            const ResultSet &rs = *s.Results;
            b.append(", \"columns\": [");
            for (qsizetype c = 0; c < rs.fieldCount(); ++c) {
                b.append(c ? ", {\"name\": " : "{\"name\": ");
                jsonString(b, rs.field(c).Name);
                b.append(", \"definedSize\": ").append(QByteArray::number(qint64(rs.field(c).DefinedSize)));
                b.append('}');
            }
            b.append("], \"rows\": [");
            for (qsizetype r = 0; r < rs.rowCount(); ++r) {
                b.append(r ? ", [" : "[");
                for (qsizetype c = 0; c < rs.fieldCount(); ++c) {
                    if (c)
                        b.append(", ");
                    if (rs.isNull(r, c))
                        b.append("null");
                    else
                        jsonString(b, rs.value(r, c));
                }
                b.append(']');
                mOut.maybeFlush();
            }
            b.append(']');
        }
        b.append('}');
        mOut.maybeFlush();
    }
    void end(const RunReport &report) override
    {
        QByteArray &b = mOut.buffer();
        b.append("], \"executed\": ").append(QByteArray::number(report.executed));
        b.append(", \"successful\": ").append(QByteArray::number(report.successful));
        b.append(", \"errors\": ").append(QByteArray::number(report.errors));
        b.append(", \"aborted\": ").append(report.aborted ? "true" : "false");
        b.append("}\n");
        mOut.maybeFlush();
    }

private:
    Sink &mOut;
};

// ---------------------------------------------------------------- CSV

// RFC 4180: fields holding a comma, quote, CR or LF are quoted, quotes
// doubled; lines end in CR LF. Null is an empty field.
void csvField(QByteArray &out, QStringView v)
{
    const char16_t *s = chars(v);
    const qsizetype n = v.size();
    bool quote = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        encodeUtf8(out, s, n);
        return;
    }
    out.append('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u'"') {
            encodeUtf8(out, s + run, i + 1 - run);
            out.append('"');
            run = i + 1;
        }
    }
    encodeUtf8(out, s + run, n - run);
    out.append('"');
}

class CsvOutput : public RunOutput
{
public:
    CsvOutput(Sink &out, Sink &err) : mOut(out), mErr(err) {}
    void begin(qsizetype) override {}
    void statement(qsizetype index, const SQLStatement &s) override
    {
        if (s.Status == ssError) {
            QString message = s.Message;
            message.replace(u'\r', u' ').replace(u'\n', u' ');
            mErr.put("cvls-run: statement ");
            mErr.putNumber(index + 1);
            mErr.put(": ");
            mErr.put(message);
            mErr.put('\n');
            mErr.flush();
        }
        if (!s.Results)
            return;
        QByteArray &b = mOut.buffer();
        if (mSets++)
            b.append("\r\n");
        const ResultSet &rs = *s.Results;
        const qsizetype cols = rs.fieldCount();
        for (qsizetype c = 0; c < cols; ++c) {
            if (c)
                b.append(',');
            csvField(b, rs.field(c).Name);
        }
        b.append("\r\n");
        for (qsizetype r = 0; r < rs.rowCount(); ++r) {
            for (qsizetype c = 0; c < cols; ++c) {
                if (c)
                    b.append(',');
                if (!rs.isNull(r, c))
                    csvField(b, rs.value(r, c));
            }
            b.append("\r\n");
            mOut.maybeFlush();
        }
    }
    void end(const RunReport &report) override
    {
        QString text = report.text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        mErr.put(text);
        mErr.put('\n');
    }

private:
    Sink &mOut;
    Sink &mErr;
    qsizetype mSets = 0;
};

} // namespace

void Sink::putUtf8(QStringView text)
{
    encodeUtf8(mBuffer, chars(text), text.size());
    if (mBuffer.size() >= kFlushAt)
        flush();
}

void Sink::flush()
{
    if (mBuffer.isEmpty())
        return;
    if (!mFailed && std::fwrite(mBuffer.constData(), 1, size_t(mBuffer.size()), mStream) != size_t(mBuffer.size()))
        mFailed = true;
    std::fflush(mStream);
    mBuffer.clear();
}

std::unique_ptr<RunOutput> RunOutput::create(OutputFormat format, Sink &out, Sink &err)
{
    switch (format) {
    case OutputFormat::Json:
        return std::make_unique<JsonOutput>(out);
    case OutputFormat::Csv:
        return std::make_unique<CsvOutput>(out, err);
    default:
        return std::make_unique<TextOutput>(out);
    }
}

} // namespace cvls::cli
