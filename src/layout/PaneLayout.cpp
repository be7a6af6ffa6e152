/*
 * Works out in twips where the editor, the splitter bar and the output area go, the vertical sizes
 * following from the splitter's top. design() gives the starting rectangles, and ArrangePanes()
 * then updates the same PaneGeometry in place at each layout. With ArrangeReason::Splitter it
 * takes the top already in picSeperator as it stands, so a value from SplitterStartTop() or
 * SplitterDragTop() has to be stored there first.
 */
#include "layout/PaneLayout.h"

#include "layout/Utils_MinMax.h"

#include <cmath>

namespace cvls {

namespace {
constexpr int kEdgeLimit = 1800; // nearest the splitter comes to the client top or status bar
constexpr int kGap = 50;
} // namespace

PaneGeometry PaneGeometry::design(int editorTop)
{
    // Moves the four window-level panes together; rtbStatement and lvwData lie inside Frame1 and
    // need no shift.
    const int dy = editorTop - 480;
    PaneGeometry g;
    g.rtbSQLScript = {0, 480 + dy, 9015, 3855};
    g.picSeperator = {0, 4320 + dy, 9015, 32};
    g.tabs = {0, 4440 + dy, 9015, 2775};
    g.Frame1 = {120, 4560 + dy, 8775, 2295};
    g.rtbStatement = {360, 0, 1335, 2175};
    g.lvwData = {1800, 0, 6855, 2175};
    return g;
}

TabClientArea TabClient(const TwipRect &tabs, int tabRowHeight)
{
    TabClientArea c;
    c.Top = tabRowHeight;
    // The inset counts on both sides here but only at the bottom in the height, since the tab row
    // takes the top: a 9015 x 2775 strip with a row of 315 gives 8895 x 2400.
    c.Width = tabs.Width - 2 * kTabClientInset;
    c.Height = tabs.Height - tabRowHeight - kTabClientInset;
    return c;
}

int LayoutBottom(const LayoutMetrics &m)
{
    return m.ScaleHeight - m.StatusBarHeight;
}

bool ArrangePanes(PaneGeometry &g, const LayoutMetrics &m, bool outputHidden,
                  ArrangeReason reason)
{
    if (m.Minimized)
        return false;
    const int bottom = LayoutBottom(m);
    g.OutputVisible = !outputHidden;

    g.picSeperator.Width = m.ScaleWidth;
    g.rtbSQLScript.Width = m.ScaleWidth - g.rtbSQLScript.Left - kGap;
    g.tabs.Width = g.rtbSQLScript.Width;
    g.Frame1.Width = TabClient(g.tabs, m.TabRowHeight).Width - kGap;
    g.rtbStatement.Width = g.Frame1.Width - g.rtbStatement.Left - kGap;
    g.lvwData.Left = g.rtbStatement.Left;
    g.lvwData.Width = g.rtbStatement.Width;

    if (outputHidden) {
        // Reaches just under the status bar's top edge.
        g.rtbSQLScript.Height = bottom - g.rtbSQLScript.Top + kGap;
        // The splitter and tab strip keep their tops and heights, so the output area can come back
        // at its old size.
        return true;
    }

    if (reason == ArrangeReason::Full) {
        // Leaves the strip's height unchanged further down: with bottom 8000 and a height of 2775
        // the splitter goes to 5093, the strip to 5175, and 8000 - 5175 - 50 is 2775 again. When
        // the limit below applies, the strip shrinks instead.
        g.picSeperator.Top = bottom - (g.tabs.Height + g.picSeperator.Height + 2 * kGap);
        if (g.picSeperator.Top < kEdgeLimit)
            g.picSeperator.Top = kEdgeLimit;
    }
    g.rtbSQLScript.Height = g.picSeperator.Top - g.rtbSQLScript.Top - kGap;
    g.tabs.Top = g.picSeperator.bottom() + kGap;
    g.tabs.Height = bottom - g.tabs.Top - kGap;
    const TabClientArea client = TabClient(g.tabs, m.TabRowHeight);
    g.Frame1.Top = g.tabs.Top + client.Top + kGap;
    g.Frame1.Height = client.Height;
    g.rtbStatement.Height = g.Frame1.Height - 2 * kGap;
    g.lvwData.Height = g.rtbStatement.Height;
    return true;
}

int SplitterStartTop(double dividorPosition, int scaleHeight, int statusBarHeight)
{
    const double top = dividorPosition * double(scaleHeight);
    // A fraction that puts the bar too near either end is dropped for the middle, not clamped: 0.9
    // of 8000 with a status bar of 300 is 7200, past 5900, so the result is 4000.
    if (top > double(scaleHeight - statusBarHeight - kEdgeLimit) || top < double(kEdgeLimit))
        return MaxLong(kEdgeLimit, std::nearbyint(double(scaleHeight) * 0.5));
    return toWidth<int32_t>(top);
}

int SplitterDragTop(int splitterTop, double y, int paneButtonHeight, int statusBarTop)
{
    // 32-bit limits: a client area taller than 32767 twips must still drag.
    int t = toWidth<int32_t>(double(splitterTop) + y);
    t = MaxLong(6 * paneButtonHeight, t);
    t = MinLong(statusBarTop - 6 * paneButtonHeight, t);
    return t;
}

TwipSize EnforceMinimumSize(double width, double height)
{
    return {MaxLong(kMinWindowWidth, width), MaxLong(kMinWindowHeight, height)};
}

int twipsToPixels(int twips)
{
    return int(std::lround(double(twips) / kTwipsPerPixel));
}

} // namespace cvls
