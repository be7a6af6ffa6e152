/*
 * Keeps edits in the order made, each offset counted in the text the earlier ones left, and
 * replays them in that order to move a position.
 */
#include "parsing/EditShifts.h"

namespace cvls {

void EditShifts::record(qsizetype from, qsizetype removed, qsizetype added)
{
    if (removed == 0 && added == 0)
        return;
    // Typing adds one character after the other: one entry for the run.
    if (!mEdits.empty() && removed == 0) {
        Edit &last = mEdits.back();
        // Inserting 1 at 5, then 1 at 6, leaves {5, 0, 2}.
        if (last.removed == 0 && from == last.from + last.added) {
            last.added += added;
            return;
        }
    }
    mEdits.push_back({from, removed, added});
}

qsizetype EditShifts::map(qsizetype position) const
{
    qsizetype p = position;
    for (const Edit &e : mEdits) {
        if (p < e.from)
            continue;
        if (p >= e.from + e.removed)
            p += e.added - e.removed;
        else if (e.removed != e.added)
            p = e.from;
    }
    return p;
}

} // namespace cvls
