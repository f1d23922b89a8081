#pragma once
// The keys that move a cursor of the chart or a histogram: the arrows step one point, PgUp and
// PgDn a tenth of the points, Home and End go to the ends.

#include <QKeyEvent>
#include <algorithm>
#include <optional>

namespace yavlo::app {

// Where a key moves a cursor standing on `current` among `count` points (not yet held to them);
// none for any other key.
inline std::optional<int> cursorKeyTarget(int key, int current, int count) {
    const int page = std::max(1, count / 10);
    switch (key) {
    case Qt::Key_Left:
        return current - 1;
    case Qt::Key_Right:
        return current + 1;
    case Qt::Key_PageUp:
        return current - page;
    case Qt::Key_PageDown:
        return current + page;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return std::nullopt;
    }
}

} // namespace yavlo::app
