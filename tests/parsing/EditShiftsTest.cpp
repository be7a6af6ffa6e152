/*
 * Checks how a text position is carried through recorded edits, each given as a place, a removed
 * length and an added length. Each table row records its edits in order into a fresh EditShifts
 * and maps one position; a second test covers joining of entries and clearing.
 */
#include "parsing/EditShifts.h"

#include <gtest/gtest.h>

using namespace cvls;

namespace {

struct Edit
{
    // from counts in the text as the earlier edits left it: removing 2 at 3 takes 10 to 8, and
    // adding 7 at the same 3 then takes it to 15.
    qsizetype from, removed, added;
};

} // namespace

TEST(EditShifts, PositionsMoveWithTheText)
{
    const struct
    {
        const char *name;
        std::vector<Edit> edits;
        qsizetype before, after;
    } cases[] = {
        {"no edits", {}, 10, 10},
        {"insert before", {{2, 0, 5}}, 10, 15},
        {"insert at the position pushes it on", {{10, 0, 3}}, 10, 13},
        {"insert after", {{11, 0, 3}}, 10, 10},
        {"typing, one key at a time", {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, 10, 13},
        {"remove before", {{2, 4, 0}}, 10, 6},
        {"remove around", {{8, 4, 0}}, 10, 8},
        {"remove ending at it", {{6, 4, 0}}, 10, 6},
        {"replace around with more", {{8, 4, 9}}, 10, 8},
        {"same length: a repaint or an overtyped character", {{5, 10, 10}}, 10, 10},
        {"type then delete above", {{0, 0, 4}, {0, 2, 0}}, 10, 12},
        {"delete then type at the same place", {{3, 2, 0}, {3, 0, 7}}, 10, 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditShifts shifts;
        for (const Edit &e : c.edits)
            shifts.record(e.from, e.removed, e.added);
        EXPECT_EQ(shifts.map(c.before), c.after);
    }
}

TEST(EditShifts, TypingInOnePlaceIsOneEntryAndClearForgets)
{
    EditShifts shifts;
    // Each insertion starts where the one before ended, so the whole run joins into one entry.
    for (int i = 0; i < 1000; ++i)
        shifts.record(5 + i, 0, 1);
    EXPECT_EQ(shifts.size(), 1);
    EXPECT_EQ(shifts.map(4), 4);
    EXPECT_EQ(shifts.map(5), 1005);
    shifts.clear();
    EXPECT_EQ(shifts.map(5), 5);
}
