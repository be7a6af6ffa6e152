// cvls-run's JSON format: one document for programs.
#include "OutputCommon.h"
#include "ParsedOutput.h"

#include "execution/ResultSet.h"

namespace cvls::cli {

namespace {

// The shape of --parse-only, extended: each statement that ran adds its
// details and "resultSets", a list of {"columns", "rows"}; the object ends
// with the report's counts and, when the run stopped early, where and why.
class JsonOutput : public RunOutput
{
public:
    // Both sinks are only referred to and must outlive this object. The document goes to out; err
    // gets just the line about an interrupting signal.
    JsonOutput(Sink &out, Sink &err) : mOut(out), mErr(err) {}
    // Leaves the "statements" array open: statement() adds to it and counts() closes it. The count
    // is the number announced before the run, so it can be higher than "executed" when the run
    // stops early.
    void begin(qsizetype count) override
    {
        QByteArray &b = mOut.buffer();
        b.append("{\"count\": ").append(QByteArray::number(count)).append(", \"statements\": [");
    }
    void statement(qsizetype index, const SQLStatement &s) override
    {
        QByteArray &b = mOut.buffer();
        // The comma is chosen by the index, so the first statement written must have index 0. The
        // index is printed zero-based, unlike in the CSV format's notes, which add 1.
        b.append(index == 0 ? "{\"index\": " : ", {\"index\": ").append(QByteArray::number(index));
        b.append(", \"startPos\": ").append(QByteArray::number(s.StartPos));
        b.append(", \"status\": \"").append(StatusName(s.Status)).append('"');
        b.append(", \"message\": ");
        AppendJsonString(b, s.Message);
        b.append(", \"text\": ");
        AppendJsonString(b, s.SQLText.view());
        if (s.Details)
            details(b, s.Status, *s.Details);
        // A statement with details but no rows gets an empty list. One with neither, as with
        // --parse-only, has no such key.
        if (s.Details || s.Results) {
            b.append(", \"resultSets\": [");
            // resultSetsOf gives no index to test, so a flag decides on the comma.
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
        // The document is flushed before the message is put to stderr, so that it is out first.
        if (signalName) {
            mOut.flush();
            mErr.put(interruptedLine(signalName));
        }
    }
    void notStarted(qsizetype count, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        // A complete document for a run stopped before its first statement: the array is opened
        // and closed at once, and the run is marked as aborted.
        RunReport none;
        none.aborted = true;
        out.append("{\"count\": ").append(QByteArray::number(count)).append(", \"statements\": [");
        interrupted(none, signalName, out, err);
    }
    // Even an empty script gives a whole document, with a count of 0 and no statements, so a
    // reading program needs no special case.
    void nothingToRun(Sink &) override
    {
        begin(0);
        end(RunReport(), nullptr);
    }
    // The array of finished statements closed, the counts of those, where
    // the run stopped and which signal stopped it.
    void interrupted(const RunReport &soFar, const char *signalName, QByteArray &out, QByteArray &err) override
    {
        // out must end where the array is still open, after a finished statement or right after
        // its "[". It is appended to, while err is replaced.
        counts(out, soFar);
        out.append(", \"interrupted\": \"").append(signalName).append("\"}\n");
        err = interruptedLine(signalName);
    }

private:
    // Begins with the "]" for the array begin() opened and leaves the object open, so that end()
    // and interrupted() can add the signal and the final brace.
    static void counts(QByteArray &b, const RunReport &report)
    {
        b.append("], \"executed\": ").append(QByteArray::number(report.executed));
        b.append(", \"successful\": ").append(QByteArray::number(report.successful));
        b.append(", \"errors\": ").append(QByteArray::number(report.errors));
        b.append(", \"aborted\": ").append(report.aborted ? "true" : "false");
        // The two keys appear only when the run stopped early.
        if (report.stop != RunReport::Stop::None) {
            b.append(", \"stoppedAt\": ").append(QByteArray::number(report.stoppedAt));
            b.append(", \"stopReason\": ");
            AppendJsonString(b, report.stopText());
        }
        transaction(b, report);
    }
    static void transaction(QByteArray &b, const RunReport &report)
    {
        using T = RunReport::Transaction;
        // Without a transaction the key is left out rather than written as null.
        if (report.transaction == T::None)
            return;
        b.append(", \"transaction\": ");
        // The last text covers every remaining value, so a value added to the enum needs its own
        // case here.
        b.append(report.transaction == T::Committed        ? "\"committed\""
                     : report.transaction == T::RolledBack ? "\"rolled back\""
                     : report.transaction == T::CommitFailed ? "\"commit failed\""
                                                             : "\"rollback failed\"");
        if (!report.transactionError.isEmpty()) {
            b.append(", \"transactionError\": ");
            AppendJsonString(b, report.transactionError);
        }
    }
    static void details(QByteArray &b, int32_t status, const StatementDetails &d)
    {
        // A negative number means there is nothing to report and the key is left out; 0 is a real
        // value and is written. The same goes for rowsAffected.
        if (d.elapsedMs >= 0)
            b.append(", \"elapsedMs\": ").append(QByteArray::number(d.elapsedMs));
        if (d.rowsAffected >= 0)
            b.append(", \"rowsAffected\": ").append(QByteArray::number(d.rowsAffected));
        // The native code is written only together with an SQLSTATE, and only for a failed
        // statement.
        if (status == ssError && !d.sqlstate.isEmpty()) {
            b.append(", \"sqlstate\": ");
            AppendJsonString(b, d.sqlstate);
            b.append(", \"nativeCode\": ").append(QByteArray::number(d.nativeCode));
        }
        // Both flags are written only when true; a missing key means false.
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
    // In pieces, the buffer flushed between them: a big value is never
    // written out whole into it.
    void cell(QByteArray &b, const CellText &v)
    {
        // The quotes are written here because the pieces between them form one JSON string. Values
        // are strings whatever their column's type. b has to be mOut's own buffer, or the flush
        // between pieces would not empty it.
        b.append('"');
        v.forEachPiece([&](QStringView piece) {
            AppendJsonChars(b, piece);
            mOut.maybeFlush();
        });
        b.append('"');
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
                // NULL becomes a bare null, so it stays apart from an empty text, which is written
                // as "".
                if (rs.isNull(r, c))
                    b.append("null");
                else
                    cell(b, rs.value(r, c));
            }
            b.append(']');
            // Flushing may happen after each row, so a large result set does not pile up in the
            // buffer.
            mOut.maybeFlush();
        }
        b.append("]}");
    }

    Sink &mOut;
    Sink &mErr;
};

} // namespace

// The caller owns the object; the sinks stay the caller's and must live longer.
std::unique_ptr<RunOutput> MakeJsonOutput(Sink &out, Sink &err)
{
    return std::make_unique<JsonOutput>(out, err);
}

} // namespace cvls::cli
