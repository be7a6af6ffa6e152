#pragma once

// Geometry of the main window in twips (15 per device-independent pixel),
// as plain numbers: the widgets only apply what these functions compute.

namespace cvls {

constexpr int kTwipsPerPixel = 15;

struct TwipRect
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int bottom() const noexcept { return Top + Height; }
    friend bool operator==(const TwipRect &, const TwipRect &) = default;
};

enum class ArrangeReason : int { Splitter = 0, Full = 1 };

// What the window measures before each layout. The client area includes the
// toolbar and the status bar, as the design positions assume.
struct LayoutMetrics
{
    int ScaleWidth = 0;
    int ScaleHeight = 0;
    int StatusBarHeight = 0;
    // Height of the row of tabs that `tabs` draws along its top edge; the
    // strip's client area lies below that row (see TabClientArea).
    int TabRowHeight = 0;
    bool Minimized = false;
};

// Where every pane is. Each layout starts from the previous one: the tab
// strip's height in particular carries over, so a taller window grows the
// editor and not the output area.
struct PaneGeometry
{
    TwipRect rtbSQLScript;
    TwipRect picSeperator;
    TwipRect tabs;
    TwipRect Frame1;
    // Relative to Frame1.
    TwipRect rtbStatement;
    TwipRect lvwData;
    bool OutputVisible = false;

    // The designed positions; editorTop is where the editor starts below the
    // toolbar (480 in the design, under a toolbar of 420).
    static PaneGeometry design(int editorTop = 480);
};

// The tab strip's client area, relative to the strip: below the tab row, with
// a small inset for the frame it draws. Frame1 is placed 50 twips into it.
struct TabClientArea
{
    int Top = 0;
    int Width = 0;
    int Height = 0;
};
constexpr int kTabClientInset = 60;
TabClientArea TabClient(const TwipRect &tabs, int tabRowHeight);

// ScaleHeight less the status bar: the status bar's top edge.
int LayoutBottom(const LayoutMetrics &m);

// Places every pane. Returns false (and changes nothing) when minimised.
bool ArrangePanes(PaneGeometry &g, const LayoutMetrics &m, bool outputHidden,
                  ArrangeReason reason);

// Splitter top at start-up from the stored divider fraction.
int SplitterStartTop(double dividorPosition, int scaleHeight, int statusBarHeight);

// New splitter top while dragging: y is the pointer inside the bar (may be
// negative or past the bar), paneButtonHeight the height of a pane button.
// The bar stays 6 button heights from the client top and from the status bar;
// the status bar limit wins when the two cross.
int SplitterDragTop(int splitterTop, double y, int paneButtonHeight, int statusBarTop);

// The normal-state minimum of 6000 x 4400 twips.
struct TwipSize
{
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TwipSize &, const TwipSize &) = default;
};
constexpr int kMinWindowWidth = 6000;
constexpr int kMinWindowHeight = 4400;
TwipSize EnforceMinimumSize(double width, double height);

// Pixel <-> twip, to the nearest whole unit.
int twipsToPixels(int twips);
inline int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

} // namespace cvls
