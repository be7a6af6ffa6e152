#pragma once

#include "execution/ResultSet.h"

#include <QList>
#include <QtGlobal>

namespace cvls {

// Takes the rows of a statement while the connection fetches them. The
// result set builder is one; cvls-run's CSV output is another, writing each
// row as it comes instead of keeping it.
//
// Per result set: beginResult, then for each row exactly one value call per
// column, left to right, then endRow; endResult closes the set. A value's
// text is valid only during the call. Binary values come as bytes through
// binaryValue. Drivers spoken to through their 8-bit
// entry points give UTF-8 (not checked: it may be malformed), the others
// UTF-16.
class RowReceiver
{
public:
    virtual ~RowReceiver() = default;
    // index counts the result sets of one statement from 0.
    virtual void beginResult(qsizetype index, const QList<FieldInfo> &fields) = 0;
    virtual void utf8Value(qsizetype column, const char *text, qsizetype bytes) = 0;
    virtual void utf16Value(qsizetype column, const char16_t *text, qsizetype units) = 0;
    // A binary value's bytes; by default handed on as its hexadecimal text
    // (see AppendHex) to utf8Value.
    virtual void binaryValue(qsizetype column, const char *bytes, qsizetype count);
    // A long value may come in pieces instead, to a receiver that takes
    // them: beginPieces (sizeHint: the characters, or bytes of a binary
    // value, the driver announced; -1 when it did not), the pieces in order,
    // text cut only between characters, then endPieces.
    virtual bool takesPieces() const { return false; }
    virtual void beginPieces(qsizetype /*column*/, qsizetype /*sizeHint*/) {}
    virtual void utf8Piece(qsizetype /*column*/, const char * /*text*/, qsizetype /*bytes*/) {}
    virtual void utf16Piece(qsizetype /*column*/, const char16_t * /*text*/, qsizetype /*units*/) {}
    virtual void binaryPiece(qsizetype /*column*/, const char * /*bytes*/, qsizetype /*count*/) {}
    virtual void endPieces(qsizetype /*column*/) {}
    virtual void nullValue(qsizetype column) = 0;
    virtual void endRow() = 0;
    virtual void endResult() {}
};

} // namespace cvls
