#include "Zephlet/Watch/WindowSizeWatch.h"

#include <cmath>

namespace {

bool within(const QSizeF& a, const QSizeF& b) {
    return std::fabs(a.width() - b.width()) < 1 && std::fabs(a.height() - b.height()) < 1;
}

} // namespace

WindowSizeWatch::Verdict WindowSizeWatch::observe(const QSizeF& size, double now) {
    if (within(size, reference)) {
        pending.reset();
        return Verdict::sameSize;
    }
    if (pending && within(pending->first, size))
        return now - pending->second >= 0.4 ? Verdict::settled : Verdict::resizing;
    pending = std::make_pair(size, now);
    return Verdict::resizing;
}
