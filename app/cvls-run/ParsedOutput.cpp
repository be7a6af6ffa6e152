#include "ParsedOutput.h"

#include "OutputBuffer.h"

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

void WriteStatementsJson(OutputBuffer &out, const StatementList &statements, qsizetype count)
{
    out.write("{\"count\": ");
    out.writeNumber(count);
    out.write(", \"statements\": [");
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const SQLStatement &s = statements[i];
        out.write(i == 0 ? "{\"index\": " : ", {\"index\": ");
        out.writeNumber(i);
        out.write(", \"startPos\": ");
        out.writeNumber(s.StartPos);
        out.write(", \"status\": \"");
        out.write(StatusName(s.Status));
        out.write("\", \"message\": \"");
        out.writeJsonString(s.Message);
        out.write("\", \"text\": \"");
        out.writeJsonString(s.SQLText.view());
        out.write("\"}");
    }
    out.write("]}\n");
}

void WriteStatementsText(OutputBuffer &out, const StatementList &statements, qsizetype count)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const SQLStatement &s = statements[i];
        const QByteArray number = QByteArray::number(i + 1).rightJustified(2, '0');
        out.write("-- SQL ");
        out.write(QByteArrayView(number));
        out.write(" (");
        out.write(StatusName(s.Status));
        out.write(") at ");
        out.writeNumber(s.StartPos);
        out.write(": ");
        out.writeText(s.Message);
        out.write("\n");
        const QStringView text = s.SQLText.view();
        out.writeText(text);
        if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
            out.write("\n");
        out.write("\n");
    }
    out.write("-- ");
    out.writeNumber(count);
    out.write(count == 1 ? " statement\n" : " statements\n");
}

} // namespace cvls::cli
