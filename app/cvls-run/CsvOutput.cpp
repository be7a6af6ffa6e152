// cvls-run's CSV format: the rows only.
#include "OutputCommon.h"

#include "common/Utf8.h"
#include "execution/ResultSet.h"
#include "execution/RowReceiver.h"

#include <cstring>

namespace cvls::cli {

namespace {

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

// A value given as UTF-8, as csvField writes it; malformed bytes become
// U+FFFD. Plain ASCII without separators (most values) is copied as it is.
void csvFieldUtf8(QByteArray &line, const char *s, qsizetype n)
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
        line.append(s, n);
        return;
    }
    bool quote = false;
    for (qsizetype j = i; j < n && !quote; ++j)
        quote = s[j] == ',' || s[j] == '"' || s[j] == '\r' || s[j] == '\n';
    if (quote) {
        line.append('"');
        qsizetype run = 0;
        for (qsizetype j = 0; j < n; ++j) {
            if (s[j] == '"') {
                AppendValidUtf8(line, s + run, j + 1 - run);
                line.append('"');
                run = j + 1;
            }
        }
        AppendValidUtf8(line, s + run, n - run);
        line.append('"');
    } else {
        AppendValidUtf8(line, s, n);
    }
}

// Rows are written as the connection fetches them (see rowReceiver). Every
// result set gets its header row, and a blank line parts it from the one
// before, whether both came from one statement or from two.
class CsvOutput : public RunOutput, public RowReceiver
{
public:
    CsvOutput(Sink &out, Sink &err) : mOut(out), mErr(err) { mLine.reserve(4096); }
    RowReceiver *rowReceiver() override { return this; }

    void beginResult(qsizetype, const QList<FieldInfo> &fields) override
    {
        mLine.resize(0);
        header(fields);
    }
    void utf8Value(qsizetype column, const char *text, qsizetype bytes) override
    {
        if (column)
            mLine.append(',');
        csvFieldUtf8(mLine, text, bytes);
    }
    void utf16Value(qsizetype column, const char16_t *text, qsizetype units) override
    {
        if (column)
            mLine.append(',');
        csvField(mLine, QStringView(text, units));
    }
    void nullValue(qsizetype column) override
    {
        if (column)
            mLine.append(',');
    }
    void endRow() override
    {
        mLine.append("\r\n", 2);
        // Copied, never shared: resize(0) then keeps the line's capacity.
        mOut.buffer().append(mLine.constData(), mLine.size());
        mLine.resize(0);
        mOut.maybeFlush();
    }

    void begin(qsizetype) override {}
    // Failures and notices go to stderr, one line each, so that stdout
    // holds rows only.
    void statement(qsizetype index, const SQLStatement &s) override
    {
        auto note = [&](const char *what, const QString &text) {
            mErr.put("cvls-run: statement ");
            mErr.putNumber(index + 1);
            mErr.put(what);
            mErr.put(oneLine(text));
            mErr.put('\n');
        };
        if (s.Details)
            for (const QString &notice : s.Details->notices)
                note(": notice: ", notice);
        if (s.Status == ssError)
            note(": ", s.Message);
        mErr.flush();
        for (const ResultSet *rs : resultSetsOf(s))
            if (!rs->isStreamed())
                kept(*rs);
    }
    void end(const RunReport &report, const char *signalName) override
    {
        mErr.put(reportAndStop(report));
        if (signalName)
            mErr.put(interruptedLine(signalName));
    }
    // Rows of the statement still running may be cut off; those of finished
    // statements are all out.
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &, QByteArray &err) override
    {
        err = reportAndStop(soFar) + interruptedLine(signalName);
    }

private:
    void header(const QList<FieldInfo> &fields)
    {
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
    // A result set the connection kept whole instead of streaming it.
    void kept(const ResultSet &rs)
    {
        header(rs.fields());
        QByteArray &b = mOut.buffer();
        const qsizetype cols = rs.fieldCount();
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

    Sink &mOut;
    Sink &mErr;
    qsizetype mSets = 0;
    // The row being written, handed to the sink whole at its end.
    QByteArray mLine;
};

} // namespace

std::unique_ptr<RunOutput> MakeCsvOutput(Sink &out, Sink &err)
{
    return std::make_unique<CsvOutput>(out, err);
}

} // namespace cvls::cli
