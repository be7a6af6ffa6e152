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

} // namespace cvls
