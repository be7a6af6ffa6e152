/*
 * Decides in pixels where windows open, as plain rectangle arithmetic without touching a widget.
 * PlacementToShow() chooses between a first-start placement and the stored one, while CentredOn()
 * and KeepInside() place one window near another, in that order. An empty free area means no
 * screen is known, and sizes are then not limited by it.
 */
#include "layout/WindowPlacement.h"

#include <algorithm>

namespace cvls {

QRect KeepOnScreens(const QRect &placement, const QList<QRect> &screens,
                    const QRect &primaryAvailable)
{
    // A size not yet known (a first run stores 0) still has a place.
    const QRect probe(placement.topLeft(), placement.size().expandedTo(QSize(1, 1)));
    for (const QRect &screen : screens)
        if (screen.intersects(probe))
            return placement;
    if (primaryAvailable.isEmpty())
        return placement;
    return QRect(primaryAvailable.topLeft(),
                 QSize(std::min(placement.width(), primaryAvailable.width()),
                       std::min(placement.height(), primaryAvailable.height())));
}

QRect FirstStartPlacement(const QRect &available, const QSize &minimum)
{
    if (available.isEmpty())
        return QRect(QPoint(0, 0), minimum);
    // The order matters: the minimum may enlarge the two thirds, but the free area has the last
    // word. 1920 x 1080 gives 1280 x 720.
    const QSize size = QSize(available.width() * 2 / 3, available.height() * 2 / 3)
                           .expandedTo(minimum)
                           .boundedTo(available.size());
    return CentredOn(size, available);
}

QRect PlacementToShow(const QRect &stored, const QList<QRect> &screens,
                      const QRect &primaryAvailable, const QSize &minimum)
{
    if (stored.width() <= 0 || stored.height() <= 0)
        return FirstStartPlacement(primaryAvailable, minimum);
    return KeepOnScreens(stored, screens, primaryAvailable);
}

QRect CentredOn(const QSize &size, const QRect &owner)
{
    return QRect(owner.left() + (owner.width() - size.width()) / 2,
                 owner.top() + (owner.height() - size.height()) / 2, size.width(), size.height());
}

QRect KeepInside(const QRect &window, const QRect &available)
{
    if (available.isEmpty())
        return window;
    // Shrinking first keeps the upper bounds below from falling under the lower ones, which
    // std::clamp requires.
    QRect r(window.topLeft(), window.size().boundedTo(available.size()));
    // QRect::right() is left + width - 1, hence the + 1 here and for bottom().
    r.moveLeft(std::clamp(r.left(), available.left(), available.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), available.top(), available.bottom() + 1 - r.height()));
    return r;
}

} // namespace cvls
