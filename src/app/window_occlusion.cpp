// What every platform shares of the covered-window follower; the platform's
// own part (window_occlusion_*.cpp) asks the window system and reports.
#include "app/window_occlusion.h"

#include <algorithm>

void WindowOcclusion::watch(QWindow* window) {
    if (window)
        follow(window);
}

bool WindowOcclusion::covered(const QWindow* window) const {
    return window && std::any_of(covered_.begin(), covered_.end(),
                                 [window](const QPointer<QWindow>& w) { return w == window; });
}

void WindowOcclusion::set_covered(QWindow* window, bool covered) {
    if (this->covered(window) == covered)
        return;
    covered_.removeAll(nullptr);
    if (covered)
        covered_.append(window);
    else
        covered_.removeAll(window);
    emit changed(window);
}

void WindowOcclusion::follow(QWindow*) {}
