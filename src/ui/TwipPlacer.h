#pragma once

#include <QFontMetricsF>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace cvls {

// Places the controls of a dialog drawn in twips. The design was made for a
// font about 4.5 pixels a character wide; with the desktop's wider fonts every
// position and size grows in proportion, so that captions still fit.
class TwipPlacer
{
public:
    explicit TwipPlacer(const QWidget *dialog)
        : mScale(std::max(1.0, QFontMetricsF(dialog->font()).averageCharWidth() / 4.5) / 15.0)
    {
    }

    int px(int twips) const { return int(std::lround(twips * mScale)); }
    void place(QWidget *w, int left, int top, int width, int height) const
    {
        w->setGeometry(px(left), px(top), px(width), px(height));
    }

private:
    double mScale;
};

} // namespace cvls
