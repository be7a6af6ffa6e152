#include "layout/PaneLayout.h"

#include <gtest/gtest.h>

using namespace cvls;

namespace {

constexpr int kStatus = 375;
constexpr int kRow = 450;

LayoutMetrics metrics(int width, int height, bool minimized = false)
{
    return {width, height, kStatus, kRow, minimized};
}

struct ShownCase
{
    int width;
    int height;
    int splitterTop;
    int tabsHeight;
};

} // namespace

// A full layout from the design positions, output shown, for several window
// sizes: the tab strip keeps its 2775 until the splitter reaches 1800.
TEST(PaneLayout, FullLayoutWithOutputShown)
{
    const ShownCase cases[] = {
        {9000, 9000, 9000 - kStatus - 2907, 2775},
        {6000, 6000, 6000 - kStatus - 2907, 2775},
        {6000, 4400, 1800, 4400 - kStatus - 1800 - 32 - 100},
        {20000, 30000, 30000 - kStatus - 2907, 2775},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        PaneGeometry g = PaneGeometry::design();
        ASSERT_TRUE(ArrangePanes(g, metrics(c.width, c.height), false, ArrangeReason::Full));
        const int bottom = c.height - kStatus;
        EXPECT_TRUE(g.OutputVisible);
        EXPECT_EQ(g.picSeperator.Top, c.splitterTop);
        EXPECT_EQ(g.picSeperator.Width, c.width);
        EXPECT_EQ(g.rtbSQLScript.Top, 480);
        EXPECT_EQ(g.rtbSQLScript.Width, c.width - 50);
        EXPECT_EQ(g.rtbSQLScript.bottom(), c.splitterTop - 50);
        EXPECT_EQ(g.tabs.Top, c.splitterTop + 32 + 50);
        EXPECT_EQ(g.tabs.Width, c.width - 50);
        EXPECT_EQ(g.tabs.Height, c.tabsHeight);
        EXPECT_EQ(g.tabs.bottom(), bottom - 50);
        // Frame1 sits 50 into the client area below the tab row.
        EXPECT_EQ(g.Frame1.Left, 120);
        EXPECT_EQ(g.Frame1.Top, g.tabs.Top + kRow + 50);
        EXPECT_EQ(g.Frame1.Width, c.width - 50 - 2 * kTabClientInset - 50);
        EXPECT_EQ(g.Frame1.Height, c.tabsHeight - kRow - kTabClientInset);
        EXPECT_LE(g.Frame1.bottom(), g.tabs.bottom());
        EXPECT_EQ(g.rtbStatement.Width, g.Frame1.Width - 360 - 50);
        EXPECT_EQ(g.rtbStatement.Height, g.Frame1.Height - 100);
        EXPECT_EQ(g.lvwData.Left, 360);
        EXPECT_EQ(g.lvwData.Width, g.rtbStatement.Width);
        EXPECT_EQ(g.lvwData.Height, g.rtbStatement.Height);
    }
}

TEST(PaneLayout, HidingAndShowingTheOutput)
{
    PaneGeometry g = PaneGeometry::design();
    const LayoutMetrics m = metrics(9000, 9000);
    ArrangePanes(g, m, false, ArrangeReason::Full);
    const PaneGeometry shown = g;

    ArrangePanes(g, m, true, ArrangeReason::Full);
    EXPECT_FALSE(g.OutputVisible);
    EXPECT_EQ(g.rtbSQLScript.bottom(), LayoutBottom(m) + 50);
    // Nothing else moves.
    EXPECT_EQ(g.picSeperator, shown.picSeperator);
    EXPECT_EQ(g.tabs, shown.tabs);

    ArrangePanes(g, m, false, ArrangeReason::Full);
    EXPECT_EQ(g.rtbSQLScript.bottom(), g.picSeperator.Top - 50);
    EXPECT_EQ(g.rtbSQLScript, shown.rtbSQLScript);
}

TEST(PaneLayout, ResizingKeepsTheOutputHeightUntilTheSplitterReachesItsLimit)
{
    PaneGeometry g = PaneGeometry::design();
    ArrangePanes(g, metrics(9000, 9000), false, ArrangeReason::Full);
    ArrangePanes(g, metrics(9000, 10000), false, ArrangeReason::Full);
    EXPECT_EQ(g.tabs.Height, 2775);
    EXPECT_EQ(g.picSeperator.Top, 10000 - kStatus - 2907);

    // Too low for the output's height: the splitter stops at 1800 and the
    // strip shrinks, and keeps its smaller height afterwards.
    ArrangePanes(g, metrics(9000, 4400), false, ArrangeReason::Full);
    EXPECT_EQ(g.picSeperator.Top, 1800);
    const int shrunk = 4400 - kStatus - 1800 - 32 - 100;
    EXPECT_EQ(g.tabs.Height, shrunk);
    ArrangePanes(g, metrics(9000, 9000), false, ArrangeReason::Full);
    EXPECT_EQ(g.tabs.Height, shrunk);
    EXPECT_EQ(g.picSeperator.Top, 9000 - kStatus - shrunk - 132);
}

TEST(PaneLayout, SplitterReasonKeepsTheSplitterWhereTheDragPutIt)
{
    PaneGeometry g = PaneGeometry::design();
    ArrangePanes(g, metrics(9000, 9000), false, ArrangeReason::Full);
    g.picSeperator.Top = 3000;
    ArrangePanes(g, metrics(9000, 9000), false, ArrangeReason::Splitter);
    EXPECT_EQ(g.picSeperator.Top, 3000);
    EXPECT_EQ(g.rtbSQLScript.bottom(), 2950);
    EXPECT_EQ(g.tabs.Top, 3082);
    EXPECT_EQ(g.tabs.Height, 9000 - kStatus - 3082 - 50);
    // The next full layout keeps that output height.
    ArrangePanes(g, metrics(9000, 9000), false, ArrangeReason::Full);
    EXPECT_EQ(g.picSeperator.Top, 3000);
}

TEST(PaneLayout, MinimisedChangesNothing)
{
    PaneGeometry g = PaneGeometry::design();
    const PaneGeometry before = g;
    EXPECT_FALSE(ArrangePanes(g, metrics(9000, 9000, true), false, ArrangeReason::Full));
    EXPECT_EQ(g.rtbSQLScript, before.rtbSQLScript);
    EXPECT_EQ(g.picSeperator, before.picSeperator);
}

TEST(PaneLayout, SplitterStartPosition)
{
    const struct
    {
        double position;
        int scaleHeight;
        int top;
    } cases[] = {
        {0.0, 9000, 4500},      // nothing stored
        {0.5, 9000, 4500},      //
        {0.3, 9000, 2700},      // kept
        {0.15, 9000, 4500},     // 1350: too near the top
        {0.9, 9000, 4500},      // 8100: too near the status bar
        {0.0, 3000, 1800},      // half the height is less than 1800
        {0.456, 10000, 4560},   //
        {0.2, 9000, 1800},      // exactly the limit is allowed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.scaleHeight);
        EXPECT_EQ(SplitterStartTop(c.position, c.scaleHeight, kStatus), c.top);
    }
}

TEST(PaneLayout, SplitterDragLimits)
{
    const struct
    {
        int top;
        double y;
        int statusTop;
        int result;
    } cases[] = {
        {3000, 150, 8000, 3150},    // free
        {3000, -2000, 8000, 1800},  // upper limit: 6 button heights from the top
        {3000, 9000, 8000, 6200},   // lower limit: 6 button heights above the status bar
        {2500, 0, 3000, 1200},      // limits crossed: the status bar limit wins
        {3000, 0.5, 8000, 3000},    // to the nearest, halves to even
        {3000, 1.5, 8000, 3002},
        {40000, 100, 60000, 40100}, // beyond 16 bits still drags
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " + " << c.y);
        EXPECT_EQ(SplitterDragTop(c.top, c.y, 300, c.statusTop), c.result);
    }
}

TEST(PaneLayout, MinimumWindowSize)
{
    EXPECT_EQ(EnforceMinimumSize(3000, 2000), (TwipSize{6000, 4400}));
    EXPECT_EQ(EnforceMinimumSize(0, 0), (TwipSize{6000, 4400}));
    EXPECT_EQ(EnforceMinimumSize(6000, 4395), (TwipSize{6000, 4400}));
    EXPECT_EQ(EnforceMinimumSize(7000.4, 5000.6), (TwipSize{7000, 5001}));
    EXPECT_EQ(twipsToPixels(4400), 293);
    EXPECT_EQ(twipsToPixels(6000), 400);
}
