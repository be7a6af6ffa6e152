#include "RunOutput.h"

#include "ParsedOutput.h"

#include "common/Utf8.h"
#include "execution/ResultSet.h"
#include "execution/RowReceiver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace cvls::cli {

namespace {

QByteArray reportLines(const RunReport &report)
{
    QString text = report.text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toUtf8() + '\n';
}

QByteArray interruptedLine(const char *signalName)
{
    return QByteArray("cvls-run: interrupted by ") + signalName + '\n';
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
    void end(const RunReport &report) override { mOut.put(reportLines(report)); }
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        out = reportLines(soFar);
        err = interruptedLine(signalName);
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
        AppendJsonString(b, s.Message);
        b.append(", \"text\": ");
        AppendJsonString(b, s.SQLText.view());
        if (s.Results) {
            const ResultSet &rs = *s.Results;
            b.append(", \"columns\": [");
            for (qsizetype c = 0; c < rs.fieldCount(); ++c) {
                b.append(c ? ", {\"name\": " : "{\"name\": ");
                AppendJsonString(b, rs.field(c).Name);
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
                        AppendJsonString(b, rs.value(r, c));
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
    // The array of finished statements closed, the counts of those, and
    // which signal stopped the run.
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        out.append("], \"executed\": ").append(QByteArray::number(soFar.executed));
        out.append(", \"successful\": ").append(QByteArray::number(soFar.successful));
        out.append(", \"errors\": ").append(QByteArray::number(soFar.errors));
        out.append(", \"aborted\": true, \"interrupted\": \"").append(signalName).append("\"}\n");
        err = interruptedLine(signalName);
    }

private:
    Sink &mOut;
};

// ---------------------------------------------------------------- CSV

// RFC 4180: fields holding a comma, quote, CR or LF are quoted, quotes
// doubled; lines end in CR LF. Null is an empty field.
void csvField(QByteArray &out, QStringView v)
{
    const qsizetype n = v.size();
    bool quote = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = v[i].unicode();
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        AppendUtf8(out, v);
        return;
    }
    out.append('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (v[i] == u'"') {
            AppendUtf8(out, v.sliced(run, i + 1 - run));
            out.append('"');
            run = i + 1;
        }
    }
    AppendUtf8(out, v.sliced(run));
    out.append('"');
}

// One CSV line being written while its row is fetched: plain bytes with a
// write position, handed to the sink whole at the end of the row.
class LineBuffer
{
public:
    char *room(size_t n)
    {
        if (mData.size() - mSize < n)
            mData.resize(std::max(mData.size() * 2, mSize + n));
        return mData.data() + mSize;
    }
    void commit(char *end) { mSize = size_t(end - mData.data()); }
    void put(char c) { *room(1) = c, ++mSize; }
    const char *data() const { return mData.data(); }
    size_t size() const { return mSize; }
    void clear() { mSize = 0; }

private:
    std::vector<char> mData = std::vector<char>(4096);
    size_t mSize = 0;
};

// A value given as UTF-8, as csvField writes it; malformed bytes become
// U+FFFD. Plain ASCII without separators (most values) is copied as it is.
void csvFieldUtf8(LineBuffer &line, const char *s, qsizetype n)
{
    // Eight bytes at a time: any byte with the high bit set or equal to one
    // of the four that need quoting stops the plain copy.
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto hasByte = [](uint64_t w, unsigned char b) {
        const uint64_t x = w ^ (ones * b);
        return ((x - ones) & ~x & highs) != 0;
    };
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if ((w & highs) || hasByte(w, ',') || hasByte(w, '"') || hasByte(w, '\r') || hasByte(w, '\n'))
            break;
    }
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || c == ',' || c == '"' || c == '\r' || c == '\n')
            break;
    }
    if (i == n) {
        char *p = line.room(size_t(n));
        std::memcpy(p, s, size_t(n));
        line.commit(p + n);
        return;
    }
    QByteArray text;
    bool quote = false;
    for (qsizetype j = i; j < n && !quote; ++j)
        quote = s[j] == ',' || s[j] == '"' || s[j] == '\r' || s[j] == '\n';
    if (quote) {
        text.append('"');
        qsizetype run = 0;
        for (qsizetype j = 0; j < n; ++j) {
            if (s[j] == '"') {
                AppendValidUtf8(text, s + run, j + 1 - run);
                text.append('"');
                run = j + 1;
            }
        }
        AppendValidUtf8(text, s + run, n - run);
        text.append('"');
    } else {
        AppendValidUtf8(text, s, n);
    }
    char *p = line.room(size_t(text.size()));
    std::memcpy(p, text.constData(), size_t(text.size()));
    line.commit(p + text.size());
}

// Rows are written as the connection fetches them (see rowReceiver); only
// the first result set of a statement is written, as in the other formats.
class CsvOutput : public RunOutput, public RowReceiver
{
public:
    CsvOutput(Sink &out, Sink &err) : mOut(out), mErr(err) {}
    RowReceiver *rowReceiver() override { return this; }

    void beginResult(qsizetype index, const QList<FieldInfo> &fields) override
    {
        mWriting = index == 0;
        mLine.clear();
        if (!mWriting)
            return;
        QByteArray &b = mOut.buffer();
        if (mSets++)
            b.append("\r\n");
        for (qsizetype c = 0; c < fields.size(); ++c) {
            if (c)
                b.append(',');
            csvField(b, fields[c].Name);
        }
        b.append("\r\n");
        mOut.maybeFlush();
    }
    void utf8Value(qsizetype column, const char *text, qsizetype bytes) override
    {
        if (!mWriting)
            return;
        if (column)
            mLine.put(',');
        csvFieldUtf8(mLine, text, bytes);
    }
    void utf16Value(qsizetype column, const char16_t *text, qsizetype units) override
    {
        if (!mWriting)
            return;
        if (column)
            mLine.put(',');
        mScratch.resize(0);
        csvField(mScratch, QStringView(text, units));
        char *p = mLine.room(size_t(mScratch.size()));
        std::memcpy(p, mScratch.constData(), size_t(mScratch.size()));
        mLine.commit(p + mScratch.size());
    }
    void nullValue(qsizetype column) override
    {
        if (mWriting && column)
            mLine.put(',');
    }
    void endRow() override
    {
        if (!mWriting)
            return;
        mLine.put('\r');
        mLine.put('\n');
        mOut.buffer().append(mLine.data(), qsizetype(mLine.size()));
        mLine.clear();
        mOut.maybeFlush();
    }
    void endResult() override { mWriting = false; }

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
        if (!s.Results || s.Results->isStreamed())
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
    void end(const RunReport &report) override { mErr.put(reportLines(report)); }
    // Rows of the statement still running may be cut off; those of finished
    // statements are all out.
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &, QByteArray &err) override
    {
        err = reportLines(soFar) + interruptedLine(signalName);
    }

private:
    Sink &mOut;
    Sink &mErr;
    qsizetype mSets = 0;
    bool mWriting = false;
    LineBuffer mLine;
    QByteArray mScratch;
};

} // namespace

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
