/*
 * Checks the arithmetic that decides where a window opens. A first start takes two thirds of the
 * free area, but no less than a minimum size, while a stored placement is kept unless it lies off
 * the screens. A window that belongs to another is centred on its owner and then pushed inside the
 * free area. The functions take plain rectangles, so the cases need no real screen.
 */
#include "layout/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace cvls;

TEST(WindowPlacement, AFirstStartOpensAtTwoThirdsCentred)
{
    const QSize minimum(400, 293);
    const struct
    {
        const char *name;
        QRect available;
        QRect shown;
    } cases[] = {
        {"full HD under a top panel", QRect(0, 30, 1920, 1050), QRect(320, 205, 1280, 700)},
        {"a screen right of another", QRect(1920, 0, 1280, 1024), QRect(2133, 171, 853, 682)},
        // Two thirds would be below the minimum: the minimum, still centred.
        {"a small screen", QRect(0, 0, 480, 360), QRect(40, 33, 400, 293)},
        // Smaller than the minimum: the whole free area.
        {"a tiny screen", QRect(0, 0, 320, 240), QRect(0, 0, 320, 240)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Full HD: 1920 * 2 / 3 = 1280 and 1050 * 2 / 3 = 700; left (1920 - 1280) / 2 = 320, top
        // 30 + (1050 - 700) / 2 = 205.
        EXPECT_EQ(FirstStartPlacement(c.available, minimum), c.shown);
        EXPECT_TRUE(c.available.contains(c.shown));
    }
}

TEST(WindowPlacement, OnlyANeverStoredSizeCountsAsAFirstStart)
{
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080)};
    const QRect free(0, 30, 1920, 1050);
    const QSize minimum(400, 293);
    EXPECT_EQ(PlacementToShow(QRect(0, 0, 0, 0), screens, free, minimum), QRect(320, 205, 1280, 700));
    // A stored placement keeps its rules, also at the top-left corner.
    EXPECT_EQ(PlacementToShow(QRect(0, 0, 400, 293), screens, free, minimum), QRect(0, 0, 400, 293));
    EXPECT_EQ(PlacementToShow(QRect(100, 50, 700, 500), screens, free, minimum),
              QRect(100, 50, 700, 500));
    // Nothing of this one is on the screen, so it moves to the corner of the free area and keeps
    // its size.
    EXPECT_EQ(PlacementToShow(QRect(5000, 50, 700, 500), screens, free, minimum),
              QRect(0, 30, 700, 500));
}

TEST(WindowPlacement, AWindowNearAnotherStaysOnTheScreen)
{
    const QRect free(0, 0, 1920, 1050);
    const struct
    {
        const char *name;
        QRect owner;
        QSize size;
        QRect shown;
    } cases[] = {
        {"owner in the middle", QRect(460, 225, 1000, 600), QSize(900, 620), QRect(510, 215, 900, 620)},
        {"owner near the bottom-right corner", QRect(1500, 800, 600, 400), QSize(900, 620),
         QRect(1020, 430, 900, 620)},
        {"owner near the top-left corner", QRect(-200, -100, 500, 300), QSize(900, 620),
         QRect(0, 0, 900, 620)},
        {"larger than the screen", QRect(0, 0, 800, 600), QSize(2500, 1400), QRect(0, 0, 1920, 1050)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Centring comes first. Near the bottom-right corner it gives (1350, 690), which
        // KeepInside then pulls back to (1920 - 900, 1050 - 620) = (1020, 430).
        const QRect shown = KeepInside(CentredOn(c.size, c.owner), free);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(free.contains(shown));
    }
}
