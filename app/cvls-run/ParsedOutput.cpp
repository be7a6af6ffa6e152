/*
 * Prints split statements through a Sink, as one JSON object or as text with a header line per
 * statement. Each form is made of a start or end part and a per-record writer, so a caller can
 * print a whole StatementList or feed records one by one as they are found. The count is passed in
 * and not taken from the number of records, because a script without statements has one empty
 * record and a count of 0.
 */
#include "ParsedOutput.h"

#include "Sink.h"
#include "parsing/ScriptCommands.h"

namespace cvls::cli {

const char *StatusName(int32_t status)
{
    switch (status) {
    case ssOK: return "ok";
    case ssRows: return "rows";
    case ssError: return "error";
    default: return "empty";
    }
}

void WriteStatementsJsonStart(Sink &out, qsizetype count)
{
    out.put("{\"count\": ");
    out.putNumber(count);
    out.put(", \"statements\": [");
}

void WriteStatementJson(Sink &out, qsizetype index, const SQLStatement &s)
{
    // The local copy lives until the call below returns, and a null pointer is passed when there
    // is no origin, so the default one is never printed.
    const StatementOrigin origin = s.Origin ? s.Origin.value() : StatementOrigin();
    WriteStatementJson(out, index, s.StartPos, s.Status, s.Message, s.SQLText.view(), s.Origin ? &origin : nullptr);
}

void WriteStatementJson(Sink &out, qsizetype index, qsizetype startPos, int32_t status, QStringView message,
                        QStringView text, const StatementOrigin *origin)
{
    // The record writes its own separator, so records have to be written in order with the first
    // at index 0; any other first index would put a comma right after the opening bracket.
    out.put(index == 0 ? "{\"index\": " : ", {\"index\": ");
    out.putNumber(index);
    out.put(", \"startPos\": ");
    out.putNumber(startPos);
    out.put(", \"status\": \"");
    out.put(StatusName(status));
    out.put("\", \"message\": ");
    AppendJsonString(out.buffer(), message);
    out.put(", \"text\": ");
    AppendJsonString(out.buffer(), text);
    if (origin) {
        out.put(", \"file\": ");
        AppendJsonString(out.buffer(), origin->file);
        out.put(", \"line\": ");
        out.putNumber(origin->line);
        // A statement that runs just once gets neither "run" nor "runs".
        if (origin->repeats > 1) {
            out.put(", \"run\": ");
            out.putNumber(origin->repeat);
            out.put(", \"runs\": ");
            out.putNumber(origin->repeats);
        }
    }
    out.put("}");
    out.maybeFlush();
}

void WriteStatementsJsonEnd(Sink &out)
{
    out.put("]}\n");
}

void WriteStatementsJson(Sink &out, const StatementList &statements, qsizetype count)
{
    WriteStatementsJsonStart(out, count);
    // Goes by the list's size, not by count, so the lone empty record is printed too.
    for (qsizetype i = 0; i < statements.size(); ++i)
        WriteStatementJson(out, i, statements[i]);
    WriteStatementsJsonEnd(out);
}

void WriteStatementText(Sink &out, qsizetype index, qsizetype startPos, int32_t status, QStringView message,
                        QStringView text, const StatementOrigin *origin)
{
    // Numbers shown to people start at 1 and are padded to at least two digits: index 0 gives
    // "01", index 99 gives "100".
    const QByteArray number = QByteArray::number(index + 1).rightJustified(2, '0');
    out.put("-- SQL ");
    out.put(number);
    out.put(" (");
    out.put(StatusName(status));
    out.put(") at ");
    out.putNumber(startPos);
    if (origin) {
        out.put(" in ");
        out.putUtf8(origin->where());
    }
    out.put(": ");
    out.putUtf8(message);
    out.put("\n");
    out.putUtf8(text);
    // The text gets a line end only if it lacks one, so the "\n" after it makes a blank line
    // between records. An empty text adds no line of its own.
    if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
        out.put("\n");
    out.put("\n");
}

void WriteStatementsTextEnd(Sink &out, qsizetype count)
{
    out.put("-- ");
    out.putNumber(count);
    // Only 1 takes the singular; 0 gives "0 statements".
    out.put(count == 1 ? " statement\n" : " statements\n");
}

void WriteStatementsText(Sink &out, const StatementList &statements, qsizetype count)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const SQLStatement &s = statements[i];
        const StatementOrigin origin = s.Origin ? s.Origin.value() : StatementOrigin();
        WriteStatementText(out, i, s.StartPos, s.Status, s.Message, s.SQLText.view(), s.Origin ? &origin : nullptr);
    }
    WriteStatementsTextEnd(out, count);
}

} // namespace cvls::cli
