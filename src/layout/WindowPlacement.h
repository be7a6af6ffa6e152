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

// Where the window opens without a stored size (a first start): two thirds
// of the free area each way, centred in it, never below the minimum size
// and never beyond the free area.
QRect FirstStartPlacement(const QRect &available, const QSize &minimum);

// The placement the window opens at: the first-start placement when nothing
// was stored (a width or height of 0), else the stored one as KeepOnScreens
// shows it.
QRect PlacementToShow(const QRect &stored, const QList<QRect> &screens,
                      const QRect &primaryAvailable, const QSize &minimum);

// A window of the program's own placed near another: centred on owner, then
// shrunk to the free area where it is larger and moved inside it, so that
// all of it shows (a help window beside a main window near a corner).
QRect KeepInside(const QRect &window, const QRect &available);
QRect CentredOn(const QSize &size, const QRect &owner);

} // namespace cvls
