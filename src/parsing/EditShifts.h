#pragma once

#include <QtGlobal>
#include <vector>

namespace cvls {

// The edits made to a text since some moment, so that a position taken then
// can be found in the text as it is now. A position moves with the text the
// way a caret does: an insertion at or before it pushes it on, a removal
// around it pulls it to the removal's start. A change that keeps the length
// of its range (a repaint, an overtyped character) leaves positions alone.
//
// Keeping a QTextCursor per statement would do the same, but the document
// moves every cursor on every keystroke: with 100,000 statements that cost
// 76 ms a keystroke and 0.4 s to create them. Here an edit costs nothing and
// a lookup walks the edits once.
class EditShifts
{
public:
    void record(qsizetype from, qsizetype removed, qsizetype added);
    qsizetype map(qsizetype position) const;
    void clear() { mEdits.clear(); }
    qsizetype size() const { return qsizetype(mEdits.size()); }

private:
    struct Edit
    {
        qsizetype from;
        qsizetype removed;
        qsizetype added;
    };
    std::vector<Edit> mEdits;
};

} // namespace cvls
