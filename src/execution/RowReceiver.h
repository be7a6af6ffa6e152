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
// text is valid only during the call. Drivers spoken to through their 8-bit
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
    virtual void nullValue(qsizetype column) = 0;
    virtual void endRow() = 0;
    virtual void endResult() {}
};

} // namespace cvls
