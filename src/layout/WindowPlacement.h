#pragma once

#include <QList>
#include <QRect>

namespace cvls {

// The stored window placement (pixels) as it can be shown on the screens
// there are now. A placement that touches no screen (its monitor unplugged,
// say) goes to the top-left of the primary screen's free area, keeping its
// size where that fits and shrinking to the free area where it does not.
// Anything touching a screen is left as stored.
QRect KeepOnScreens(const QRect &placement, const QList<QRect> &screens,
                    const QRect &primaryAvailable);

} // namespace cvls
