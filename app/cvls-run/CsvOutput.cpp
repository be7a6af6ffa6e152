// cvls-run's CSV format: the rows only.
#include "OutputCommon.h"

#include "common/Csv.h"
#include "common/Utf8.h"
#include "execution/CellCsv.h"
#include "execution/ResultSet.h"
#include "execution/RowReceiver.h"

#include <algorithm>

namespace cvls::cli {

namespace {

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
        if (bytes > kPieceBytes && plain(text, bytes)) {
            // Written from where the fetch holds it, not copied again.
            handOver();
            mOut.write(text, bytes);
            return;
        }
        AppendCsvFieldUtf8(mLine, text, bytes);
    }
    void utf16Value(qsizetype column, const char16_t *text, qsizetype units) override
    {
        if (column)
            mLine.append(',');
        AppendCsvField(mLine, QStringView(text, units));
    }
    void binaryValue(qsizetype column, const char *bytes, qsizetype count) override
    {
        if (column)
            mLine.append(',');
        if (count <= kPieceBytes) {
            AppendHexDigits(mLine, bytes, count);
            return;
        }
        // A big value goes out in pieces: its digits are twice its size.
        handOver();
        for (qsizetype at = 0; at < count; at += kPieceBytes) {
            AppendHexDigits(mOut.buffer(), bytes + at, std::min(kPieceBytes, count - at));
            mOut.maybeFlush();
        }
    }
    // Long values come in pieces: binary ones go out as they come (their
    // digits never need quotes). Text is gathered until its quoting is known,
    // up to kGatherBytes; a longer value is quoted whatever it holds and goes
    // out as it comes, so that it is never held whole.
    bool takesPieces() const override { return true; }
    void beginPieces(qsizetype column, qsizetype) override
    {
        if (column)
            mLine.append(',');
        handOver();
        mStreaming = false;
        mHeldSurrogate = 0;
    }
    void binaryPiece(qsizetype, const char *bytes, qsizetype count) override
    {
        AppendHexDigits(mOut.buffer(), bytes, count);
        mOut.maybeFlush();
    }
    void utf8Piece(qsizetype, const char *text, qsizetype bytes) override
    {
        if (!mStreaming) {
            mLong.append(text, bytes);
            if (mLong.size() > kGatherBytes)
                startStreaming();
            return;
        }
        appendQuotedUtf8(text, bytes);
    }
    void utf16Piece(qsizetype, const char16_t *text, qsizetype units) override
    {
        // A pair of surrogates may be cut between pieces: its first half
        // waits for the next one.
        QString joined;
        QStringView v(text, units);
        if (mHeldSurrogate) {
            joined.reserve(units + 1);
            joined.append(QChar(mHeldSurrogate)).append(v);
            v = joined;
            mHeldSurrogate = 0;
        }
        if (!v.isEmpty() && v.back().isHighSurrogate()) {
            mHeldSurrogate = v.back().unicode();
            v.chop(1);
        }
        appendUtf16(v);
    }
    void endPieces(qsizetype) override
    {
        if (mHeldSurrogate) {
            const char16_t lone = mHeldSurrogate; // its other half never came
            mHeldSurrogate = 0;
            appendUtf16(QStringView(&lone, 1));
        }
        if (mStreaming)
            mOut.buffer().append('"');
        else
            writeLong(mLong.constData(), mLong.size());
        mLong = QByteArray();
        mStreaming = false;
    }
    void nullValue(qsizetype column) override
    {
        if (column)
            mLine.append(',');
    }
    void endRow() override
    {
        mLine.append(kCsvLineEnd, 2);
        handOver();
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
    static constexpr qsizetype kPieceBytes = 256 << 10;
    static constexpr qsizetype kGatherBytes = qsizetype(1) << 20;

    // ASCII that needs no quotes: the field is the value as it is.
    static bool plain(const char *text, qsizetype bytes)
    {
        for (qsizetype i = 0; i < bytes; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80 || c == ',' || c == '"' || c == '\r' || c == '\n')
                return false;
        }
        return true;
    }
    // The value gathered so far is written quoted; what follows goes out as
    // it comes.
    void startStreaming()
    {
        mStreaming = true;
        mOut.buffer().append('"');
        appendQuotedUtf8(mLong.constData(), mLong.size());
        mLong = QByteArray();
    }
    void appendUtf16(QStringView v)
    {
        const qsizetype start = mLong.size();
        AppendUtf8(mLong, v);
        if (!mStreaming) {
            if (mLong.size() > kGatherBytes)
                startStreaming();
            return;
        }
        appendQuotedUtf8(mLong.constData() + start, mLong.size() - start);
        mLong.resize(0);
    }
    // Text inside quotes, its quotes doubled.
    void appendQuotedUtf8(const char *s, qsizetype n)
    {
        QByteArray &b = mOut.buffer();
        qsizetype run = 0;
        for (qsizetype j = 0; j < n; ++j)
            if (s[j] == '"') {
                AppendValidUtf8(b, s + run, j + 1 - run);
                b.append('"');
                run = j + 1;
            }
        AppendValidUtf8(b, s + run, n - run);
        mOut.maybeFlush();
    }
    // A long value written to the sink in pieces, quoted as a short one
    // would be, instead of being copied whole into the line first.
    void writeLong(const char *s, qsizetype n)
    {
        if (plain(s, n)) {
            mOut.write(s, n);
            return;
        }
        bool quote = false;
        for (qsizetype i = 0; i < n && !quote; ++i)
            quote = csvdetail::needsQuotes(static_cast<unsigned char>(s[i]));
        QByteArray &b = mOut.buffer();
        if (quote)
            b.append('"');
        for (qsizetype at = 0; at < n;) {
            qsizetype end = std::min(n, at + kPieceBytes);
            // Cut between characters: half of one would be taken as malformed.
            for (int back = 0; end < n && back < 3 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80; ++back)
                --end;
            if (quote) {
                appendQuotedUtf8(s + at, end - at);
            } else {
                AppendValidUtf8(b, s + at, end - at);
                mOut.maybeFlush();
            }
            at = end;
        }
        if (quote)
            b.append('"');
    }
    // The line so far to the sink.
    void handOver()
    {
        if (mLine.size() > kPieceBytes) {
            // A line this long (a big value) is written as it is rather than
            // copied into the sink's buffer.
            mOut.write(mLine.constData(), mLine.size());
            mLine = QByteArray();
            mLine.reserve(4096);
            return;
        }
        // Copied, never shared: resize(0) then keeps the line's capacity.
        mOut.buffer().append(mLine.constData(), mLine.size());
        mLine.resize(0);
    }
    void header(const QList<FieldInfo> &fields)
    {
        QByteArray &b = mOut.buffer();
        if (mSets++)
            b.append(kCsvLineEnd);
        for (qsizetype c = 0; c < fields.size(); ++c) {
            if (c)
                b.append(',');
            AppendCsvField(b, fields[c].Name);
        }
        b.append(kCsvLineEnd);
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
                    AppendCsvCell(b, rs.value(r, c));
            }
            b.append(kCsvLineEnd);
            mOut.maybeFlush();
        }
    }

    Sink &mOut;
    Sink &mErr;
    qsizetype mSets = 0;
    // The row being written, handed to the sink whole at its end.
    QByteArray mLine;
    // A long text value being gathered from its pieces, as UTF-8.
    QByteArray mLong;
    bool mStreaming = false;
    char16_t mHeldSurrogate = 0;
};

} // namespace

std::unique_ptr<RunOutput> MakeCsvOutput(Sink &out, Sink &err)
{
    return std::make_unique<CsvOutput>(out, err);
}

} // namespace cvls::cli
