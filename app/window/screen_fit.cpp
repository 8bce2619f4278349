#include "app/window/screen_fit.h"

#include <algorithm>
#include <cmath>

namespace kesmora {
namespace {

// The place moved as little as it takes to keep [place, place + length) inside
// [low, low + room); `length` is at most `room`.
int KeptInside(int place, int length, int low, int room) {
    return std::clamp(place, low, low + room - length);
}

int Rounded(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

WindowFit FitWindow(const QRect& available, const QPoint& place, const QSize& outer) {
    WindowFit fit;
    fit.outer = QRect(place, outer);
    if (available.isEmpty() || available.contains(fit.outer))
        return fit;
    const QSize size(std::min(outer.width(), available.width()),
                     std::min(outer.height(), available.height()));
    const QPoint corner(KeptInside(place.x(), size.width(), available.x(), available.width()),
                        KeptInside(place.y(), size.height(), available.y(), available.height()));
    fit.outer = QRect(corner, size);
    fit.defined = size == outer;
    // The strip takes the share of the height (and no more than the width) it has in
    // the defined window: the console keeps its share too, and the page adapts to it.
    fit.tileScale = std::min(
        {1.0, double(size.width()) / outer.width(), double(size.height()) / outer.height()});
    return fit;
}

QSize ClientSizeIn(const QSize& outer, const QMargins& frame) {
    return QSize(outer.width() - frame.left() - frame.right(),
                 outer.height() - frame.top() - frame.bottom());
}

QRect ScaledBox(const QRect& described, double scale) {
    if (scale >= 1.0)
        return described;
    const int left = Rounded(described.x() * scale);
    const int top = Rounded(described.y() * scale);
    const int right = Rounded((described.x() + described.width()) * scale);
    const int bottom = Rounded((described.y() + described.height()) * scale);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace kesmora
