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

// The report, then where and why the run stopped early, if it did.
QByteArray reportAndStop(const RunReport &report)
{
    QByteArray lines = reportLines(report);
    const QString stop = report.stopText();
    if (!stop.isEmpty())
        lines += stop.toUtf8() + '\n';
    return lines;
}

// One line per message: a line break inside one would start a line that
// reads as something else.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

// Every result set of a statement, the first one first.
QList<const ResultSet *> resultSetsOf(const SQLStatement &s)
{
    QList<const ResultSet *> sets;
    if (s.Results)
        sets.append(s.Results.get());
    if (s.Details)
        for (const auto &more : s.Details->moreResults)
            if (more)
                sets.append(more.get());
    return sets;
}

// ---------------------------------------------------------------- text

class TextOutput : public RunOutput
{
public:
    TextOutput(Sink &out, Sink &err) : mOut(out), mErr(err) {}
    void begin(qsizetype) override {}
    // "-- SQL 01 (rows): Ran Successfully", the driver's notices as "-- "
    // lines, then each result set as a table, or the rows a statement
    // changed.
    void statement(qsizetype index, const SQLStatement &s) override
    {
        mOut.put("-- SQL ");
        mOut.put(QByteArray::number(index + 1).rightJustified(2, '0'));
        mOut.put(" (");
        mOut.put(StatusName(s.Status));
        mOut.put("): ");
        mOut.put(shownLines(s.Message));
        mOut.put('\n');
        if (s.Details)
            for (const QString &notice : s.Details->notices) {
                mOut.put("-- ");
                mOut.put(shown(oneLine(notice)));
                mOut.put('\n');
            }
        const QList<const ResultSet *> sets = resultSetsOf(s);
        for (const ResultSet *rs : sets)
            table(*rs);
        if (sets.isEmpty() && s.Details && s.Details->rowsAffected >= 0) {
            mOut.put('(');
            mOut.putNumber(s.Details->rowsAffected);
            mOut.put(s.Details->rowsAffected == 1 ? " row affected)\n" : " rows affected)\n");
        }
    }
    void end(const RunReport &report, const char *signalName) override
    {
        mOut.put(shownLines(QString::fromUtf8(reportAndStop(report))));
        if (signalName) {
            mOut.flush();
            mErr.put(interruptedLine(signalName));
        }
    }
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        out = shownLines(QString::fromUtf8(reportAndStop(soFar))).toUtf8();
        err = interruptedLine(signalName);
    }

private:
    // Control characters would break the alignment or drive the terminal
    // (ESC starts its escape sequences): each is shown escaped, \n, \r and
    // \t by name, the others (C0, DEL, C1) as \xHH.
    static bool control(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }
    static QString shown(QStringView v)
    {
        QString s;
        s.reserve(v.size());
        for (QChar ch : v) {
            const char16_t c = ch.unicode();
            if (!control(c))
                s += ch;
            else if (c == u'\n')
                s += QStringLiteral("\\n");
            else if (c == u'\r')
                s += QStringLiteral("\\r");
            else if (c == u'\t')
                s += QStringLiteral("\\t");
            else
                s += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        }
        return s;
    }
    static bool plain(QStringView v)
    {
        for (QChar c : v)
            if (control(c.unicode()))
                return false;
        return true;
    }
    // A message keeps its line breaks; every other control character is
    // escaped as in a value.
    static QString shownLines(const QString &text)
    {
        QString message = text;
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (plain(message))
            return message;
        QStringList lines = message.split(u'\n');
        for (QString &line : lines)
            line = shown(line);
        return lines.join(u'\n');
    }
    void cell(QStringView v, qsizetype width, bool last)
    {
        qsizetype size = v.size();
        if (plain(v)) {
            mOut.put(v);
        } else {
            const QString escaped = shown(v);
            size = escaped.size();
            mOut.put(escaped);
        }
        if (!last)
            for (qsizetype i = size; i < width; ++i)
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
    Sink &mErr;
};

// ---------------------------------------------------------------- JSON

// The shape of --parse-only, extended: each statement that ran adds its
// details and "resultSets", a list of {"columns", "rows"}; the object ends
// with the report's counts and, when the run stopped early, where and why.
class JsonOutput : public RunOutput
{
public:
    JsonOutput(Sink &out, Sink &err) : mOut(out), mErr(err) {}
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
        if (s.Details)
            details(b, s.Status, *s.Details);
        if (s.Details || s.Results) {
            b.append(", \"resultSets\": [");
            bool first = true;
            for (const ResultSet *rs : resultSetsOf(s)) {
                b.append(first ? "" : ", ");
                first = false;
                resultSet(b, *rs);
            }
            b.append(']');
        }
        b.append('}');
        mOut.maybeFlush();
    }
    void end(const RunReport &report, const char *signalName) override
    {
        QByteArray &b = mOut.buffer();
        counts(b, report);
        if (signalName)
            b.append(", \"interrupted\": \"").append(signalName).append('"');
        b.append("}\n");
        mOut.maybeFlush();
        if (signalName) {
            mOut.flush();
            mErr.put(interruptedLine(signalName));
        }
    }
    void notStarted(qsizetype count, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        RunReport none;
        none.aborted = true;
        out.append("{\"count\": ").append(QByteArray::number(count)).append(", \"statements\": [");
        interrupted(none, signalName, out, err);
    }
    void nothingToRun(Sink &) override
    {
        begin(0);
        end(RunReport(), nullptr);
    }
    // The array of finished statements closed, the counts of those, where
    // the run stopped and which signal stopped it.
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        counts(out, soFar);
        out.append(", \"interrupted\": \"").append(signalName).append("\"}\n");
        err = interruptedLine(signalName);
    }

private:
    static void counts(QByteArray &b, const RunReport &report)
    {
        b.append("], \"executed\": ").append(QByteArray::number(report.executed));
        b.append(", \"successful\": ").append(QByteArray::number(report.successful));
        b.append(", \"errors\": ").append(QByteArray::number(report.errors));
        b.append(", \"aborted\": ").append(report.aborted ? "true" : "false");
        if (report.stop != RunReport::Stop::None) {
            b.append(", \"stoppedAt\": ").append(QByteArray::number(report.stoppedAt));
            b.append(", \"stopReason\": ");
            AppendJsonString(b, report.stopText());
        }
    }
    static void details(QByteArray &b, int32_t status, const StatementDetails &d)
    {
        if (d.elapsedMs >= 0)
            b.append(", \"elapsedMs\": ").append(QByteArray::number(d.elapsedMs));
        if (d.rowsAffected >= 0)
            b.append(", \"rowsAffected\": ").append(QByteArray::number(d.rowsAffected));
        if (status == ssError && !d.sqlstate.isEmpty()) {
            b.append(", \"sqlstate\": ");
            AppendJsonString(b, d.sqlstate);
            b.append(", \"nativeCode\": ").append(QByteArray::number(d.nativeCode));
        }
        if (d.cancelled)
            b.append(", \"cancelled\": true");
        if (d.timedOut)
            b.append(", \"timedOut\": true");
        b.append(", \"notices\": [");
        for (qsizetype i = 0; i < d.notices.size(); ++i) {
            if (i)
                b.append(", ");
            AppendJsonString(b, d.notices[i]);
        }
        b.append(']');
    }
    void resultSet(QByteArray &b, const ResultSet &rs)
    {
        b.append("{\"columns\": [");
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
        b.append("]}");
    }

    Sink &mOut;
    Sink &mErr;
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

void RunOutput::notStarted(qsizetype, const char *signalName, QByteArray &, QByteArray &err)
{
    err = interruptedLine(signalName);
}

void RunOutput::nothingToRun(Sink &err)
{
    err.put("cvls-run: nothing to run\n");
}

std::unique_ptr<RunOutput> RunOutput::create(OutputFormat format, Sink &out, Sink &err)
{
    switch (format) {
    case OutputFormat::Json:
        return std::make_unique<JsonOutput>(out, err);
    case OutputFormat::Csv:
        return std::make_unique<CsvOutput>(out, err);
    default:
        return std::make_unique<TextOutput>(out, err);
    }
}

} // namespace cvls::cli
