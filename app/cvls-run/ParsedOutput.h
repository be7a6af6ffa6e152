#pragma once

#include "CliOptions.h"
#include "parsing/ScriptSplitter.h"

namespace cvls::cli {

class Sink;

// "empty", "ok", "rows" or "error".
const char *StatusName(int32_t status);

// The statement list as JSON, one object:
// {"count": N, "statements": [{"index": 0, "startPos": 0, "status": "ok",
//  "message": "Successfully parsed", "text": "..."}, ...]}
void WriteStatementsJson(Sink &out, const StatementList &statements, qsizetype count);

// The statement list for people: per record a header line
// "-- SQL 01 (ok) at 0: Successfully parsed", then its text.
void WriteStatementsText(Sink &out, const StatementList &statements, qsizetype count);

// The same one record at a time, for statements that are not held in a list.
void WriteStatementsJsonStart(Sink &out, qsizetype count);
void WriteStatementJson(Sink &out, qsizetype index, const SQLStatement &s);
void WriteStatementJson(Sink &out, qsizetype index, qsizetype startPos, int32_t status, QStringView message,
                        QStringView text, const StatementOrigin *origin = nullptr);
void WriteStatementsJsonEnd(Sink &out);
void WriteStatementText(Sink &out, qsizetype index, qsizetype startPos, int32_t status, QStringView message,
                        QStringView text, const StatementOrigin *origin = nullptr);
void WriteStatementsTextEnd(Sink &out, qsizetype count);

} // namespace cvls::cli
