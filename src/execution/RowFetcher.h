#pragma once

// Fetching the rows of a statement's current result, for any driver: bound
// buffers a block of rows at a time where the driver allows, one row at a
// time where it allows less, SQLGetData alone where bound columns cannot be
// read again. Binary columns are fetched as bytes and handed over as
// hexadecimal text (see AppendHex), the same for every driver.

#include "execution/ResultSet.h"
#include "odbc/OdbcHandle.h"

#include <QList>
#include <QStringList>
#include <cstddef>
#include <string>

namespace cvls {

class RowReceiver;

// Rows per block fetch at most.
inline constexpr SQLULEN kRowsPerBlock = 512;

// What a fetch may rely on, as found out when the connection opened.
struct FetchAbilities
{
    bool narrow = false;      // 8-bit entry points: text comes as UTF-8, else UTF-16
    bool blockFetch = false;  // row arrays are accepted and read back
    bool boundReread = false; // SQLGetData may read a bound column again
    // SQLGetData after SQLSetPos reads the row positioned at within a block.
    // Without it a block is fetched only when every column has a buffer its
    // values fit, and a value that is longer all the same is read again by
    // fetching its row alone (a scrollable cursor); else one row at a time.
    bool positionedReread = false;
    // Memory for the buffers of one block; a result gets as many rows per
    // block as fit, at least one.
    size_t blockBytes = size_t(8) << 20;
};

// Hands every row of the statement's current result to out (no beginResult
// or endResult); returns how many rows there were. Throws odbc::OdbcFailure.
// Leaves nothing of its buffers behind in the statement. The driver's
// informational messages of the fetch calls go to notices when given (not
// those telling that a value was longer than its buffer, which is read again).
qsizetype FetchRows(const odbc::Handle &stmt, const QList<FieldInfo> &fields, const FetchAbilities &abilities,
                    RowReceiver &out, QStringList *notices = nullptr);

// Binary values as every output shows them: two upper-case hexadecimal
// digits per byte, no prefix ("00FF10"); empty for no bytes.
void AppendHex(std::string &out, const char *bytes, size_t count);

} // namespace cvls
