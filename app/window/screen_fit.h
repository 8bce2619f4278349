// Where the window stands and how big it is on the screen it is on. The defined window
// (its outer frame 1400 by 982 at 50,50) stays as it is wherever it lies inside the
// screen's available area (the work area, less panels). Where it does not fit, the
// whole outer frame is kept inside that area: no larger than the area, moved as little
// as needed, and the tile strip scaled down so that the console keeps the rest of the
// height. All values are logical pixels, as the toolkit reports the screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kesmora {

struct WindowFit {
    QRect outer;            // the outer frame, the window manager's frame included
    double tileScale = 1.0; // 1 for the defined layout, below 1 where the window shrank
    bool defined = true;    // the defined size, tiles and view at their described places
};

// `place` is the top left the outer frame would have (the defined 50,50 at the start,
// where the window stands afterwards), `outer` the defined outer size. An empty
// `available` (no screen known) keeps the defined window.
WindowFit FitWindow(const QRect& available, const QPoint& place, const QSize& outer);

// The client size inside an outer frame with the given frame margins.
QSize ClientSizeIn(const QSize& outer, const QMargins& frame);

// A tile's box in the fitted window: its described box scaled, its corner and size
// rounded so that neighbouring tiles keep their gaps and each tile its aspect.
QRect ScaledBox(const QRect& described, double scale);

} // namespace kesmora
