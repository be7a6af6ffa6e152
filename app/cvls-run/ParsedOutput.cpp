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

void WriteStatementsJson(Sink &out, const StatementList &statements, qsizetype count)
{
    out.put("{\"count\": ");
    out.putNumber(count);
    out.put(", \"statements\": [");
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const SQLStatement &s = statements[i];
        out.put(i == 0 ? "{\"index\": " : ", {\"index\": ");
        out.putNumber(i);
        out.put(", \"startPos\": ");
        out.putNumber(s.StartPos);
        out.put(", \"status\": \"");
        out.put(StatusName(s.Status));
        out.put("\", \"message\": ");
        AppendJsonString(out.buffer(), s.Message);
        out.put(", \"text\": ");
        AppendJsonString(out.buffer(), s.SQLText.view());
        if (s.Origin) {
            out.put(", \"file\": ");
            AppendJsonString(out.buffer(), s.Origin->file);
            out.put(", \"line\": ");
            out.putNumber(s.Origin->line);
            if (s.Origin->repeats > 1) {
                out.put(", \"run\": ");
                out.putNumber(s.Origin->repeat);
                out.put(", \"runs\": ");
                out.putNumber(s.Origin->repeats);
            }
        }
        out.put("}");
    }
    out.put("]}\n");
}

void WriteStatementsText(Sink &out, const StatementList &statements, qsizetype count)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const SQLStatement &s = statements[i];
        const QByteArray number = QByteArray::number(i + 1).rightJustified(2, '0');
        out.put("-- SQL ");
        out.put(number);
        out.put(" (");
        out.put(StatusName(s.Status));
        out.put(") at ");
        out.putNumber(s.StartPos);
        if (s.Origin) {
            out.put(" in ");
            out.putUtf8(s.Origin->where());
        }
        out.put(": ");
        out.putUtf8(s.Message);
        out.put("\n");
        const QStringView text = s.SQLText.view();
        out.putUtf8(text);
        if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
            out.put("\n");
        out.put("\n");
    }
    out.put("-- ");
    out.putNumber(count);
    out.put(count == 1 ? " statement\n" : " statements\n");
}

} // namespace cvls::cli
