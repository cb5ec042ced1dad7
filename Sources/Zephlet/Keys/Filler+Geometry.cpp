#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Keys/Filler.h"

namespace Filler {

using Platform::AXAnswer;

namespace {

Platform::Accessibility& ax() { return Platform::accessibility(); }

bool isBreak(char16_t unit) { return unit == 0x0A || unit == 0x0D || unit == 0x2028 || unit == 0x2029; }
bool isHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

QRectF down(const QRectF& rect, double by) { return rect.translated(0, -by); }

std::optional<QRectF> boundsOf(const AXElement& element, const AXRange& range) {
    return bounds(element, QStringLiteral("AXBoundsForRange"), range);
}

// Finishes a correction that found nothing better: a caret that sticks out
// above its field is taken down by its own height.
QRectF topEdgeRule(const QRectF& rect, const QRectF& reported, const AXElement& element) {
    if (rect != reported) return rect;
    const std::optional<QRectF> field = frame(element);
    if (field && reported.y() + reported.height() > field->y() + field->height() + 1)
        return down(reported, reported.height());
    return rect;
}

} // namespace

std::optional<QRectF> valid(const QRectF& rect) {
    if (std::abs(rect.height()) == 0) return std::nullopt;
    if (rect.x() == 0 && rect.y() == 0 && std::abs(rect.width()) <= 1) return std::nullopt;
    return rect;
}

bool sameLine(const QRectF& a, const QRectF& b) {
    const double limit = std::max(0.5 * std::min(std::abs(a.height()), std::abs(b.height())), 1.0);
    return std::abs(a.center().y() - b.center().y()) < limit;
}

std::optional<QRectF> frame(const AXElement& element) {
    const AXAnswer a = ax().attribute(element, QStringLiteral("AXFrame"));
    if (!a.ok()) return std::nullopt;
    const auto* rect = std::get_if<QRectF>(&a.value);
    return rect ? valid(*rect) : std::nullopt;
}

std::optional<QRectF> bounds(const AXElement& element, const QString& attribute, const Platform::AXValue& parameter) {
    const AXAnswer a = ax().parameterized(element, attribute, parameter);
    if (!a.ok()) return std::nullopt;
    const auto* rect = std::get_if<QRectF>(&a.value);
    return rect ? valid(*rect) : std::nullopt;
}

std::optional<QString> string(const AXElement& element, qint64 location, qint64 length) {
    if (location < 0 || length <= 0) return std::nullopt;
    const AXAnswer a = ax().parameterized(element, QStringLiteral("AXStringForRange"), AXRange{location, length});
    if (!a.ok()) return std::nullopt;
    if (const auto* s = std::get_if<QString>(&a.value)) return *s;
    return std::nullopt;
}

std::optional<QRectF> caretRect(const AXElement& element) {
    const AXAnswer selection = ax().attribute(element, QStringLiteral("AXSelectedTextRange"));
    if (selection.ok() && std::holds_alternative<AXRange>(selection.value)) {
        if (const std::optional<QRectF> r = bounds(element, QStringLiteral("AXBoundsForRange"), selection.value))
            return correctedByNeighbors(*r, element, selection.value);
    }
    const AXAnswer marker = ax().attribute(element, QStringLiteral("AXSelectedTextMarkerRange"));
    if (marker.ok() && std::holds_alternative<Platform::AXTextMarkerRange>(marker.value))
        return bounds(element, QStringLiteral("AXBoundsForTextMarkerRange"), marker.value);
    return std::nullopt;
}

NeighborPlan neighborPlan(qint64 location, const QString& around, qint64 lo) {
    NeighborPlan plan;
    const qint64 i = location - lo;
    const qint64 n = around.size();
    auto unit = [&](qint64 k) { return char16_t(around.at(k).unicode()); };
    if (i >= 0 && i < n && !isBreak(unit(i))) {
        const bool pair = isHigh(unit(i)) && i + 1 < n && isLow(unit(i + 1));
        plan.after = AXRange{location, pair ? 2 : 1};
    }
    if (i - 1 >= 0 && i - 1 < n) {
        const char16_t c = unit(i - 1);
        const bool pair = isLow(c) && i - 2 >= 0 && isHigh(unit(i - 2));
        plan.before = pair ? AXRange{location - 2, 2} : AXRange{location - 1, 1};
        plan.breakBefore = isBreak(c);
    }
    return plan;
}

std::optional<AXRange> nearestReference(const QString& text, qint64 lo, qint64 location) {
    std::optional<qint64> best;
    auto unit = [&](qint64 k) { return char16_t(text.at(k).unicode()); };
    for (qint64 k = 0; k < text.size(); ++k) {
        if (isBreak(unit(k))) continue;
        if (k > 0 && isLow(unit(k)) && isHigh(unit(k - 1))) continue;
        if (!best || std::llabs(lo + k - location) < std::llabs(lo + *best - location)) best = k;
    }
    if (!best) return std::nullopt;
    const qint64 k = *best;
    const bool pair = isHigh(unit(k)) && k + 1 < text.size() && isLow(unit(k + 1));
    return AXRange{lo + k, pair ? 2 : 1};
}

std::optional<double> zeroWidthShift(const QRectF& zero, const QRectF& character) {
    if (sameLine(zero, character)) return 0.0;
    const double d = zero.center().y() - character.center().y();
    if (d > 0 && d <= 3 * std::abs(character.height())) return d;
    return std::nullopt;
}

std::optional<double> zeroWidthShift(const AXElement& element, qint64 near, qint64 textLength) {
    const qint64 lo = std::max<qint64>(near - 64, 0);
    const qint64 hi = std::min<qint64>(textLength, near + 64);
    if (lo >= hi) return std::nullopt;
    const std::optional<QString> text = string(element, lo, hi - lo);
    if (!text) return std::nullopt;
    const std::optional<AXRange> reference = nearestReference(*text, lo, near);
    if (!reference) return std::nullopt;
    const std::optional<QRectF> zero = boundsOf(element, AXRange{reference->location, 0});
    const std::optional<QRectF> character = boundsOf(element, *reference);
    if (!zero || !character) return std::nullopt;
    return zeroWidthShift(*zero, *character);
}

QRectF correctedByNeighbors(const QRectF& reported, const AXElement& element, const Platform::AXValue& selection) {
    const auto* range = std::get_if<AXRange>(&selection);
    if (!range || range->length != 0) return reported;
    const std::optional<qint64> count = characterCount(element);
    const qint64 loc = range->location;
    if (!count || loc < 0 || loc > *count) return reported;
    const qint64 n = *count;
    if (n == 0) return topEdgeRule(reported, reported, element);

    const qint64 lo = loc < 2 ? 0 : loc - 2;
    const qint64 hi = std::min(n, loc + 2);
    const std::optional<QString> around = string(element, lo, hi - lo);
    if (!around) return reported;
    const NeighborPlan plan = neighborPlan(loc, *around, lo);

    if (plan.after && plan.after->location >= 0) {
        if (const std::optional<QRectF> a = boundsOf(element, *plan.after)) {
            if (!sameLine(reported, *a)) return QRectF(a->x(), a->y(), reported.width(), a->height());
            return reported;
        }
    }
    if (plan.before && plan.before->location >= 0) {
        if (const std::optional<QRectF> b = boundsOf(element, *plan.before)) {
            if (!plan.breakBefore) {
                if (!sameLine(reported, *b))
                    return QRectF(b->x() + b->width(), b->y(), reported.width(), b->height());
                return reported;
            }
            if (const std::optional<double> s = zeroWidthShift(element, loc, n)) return down(reported, *s);
            const QRectF moved = sameLine(reported, *b) ? down(reported, b->height()) : reported;
            return topEdgeRule(moved, reported, element);
        }
    }
    if (const std::optional<double> s = zeroWidthShift(element, loc, n)) return down(reported, *s);
    return topEdgeRule(reported, reported, element);
}

std::optional<QRectF> fieldRect(const AXElement& element) {
    const std::optional<QRectF> field = frame(element);
    if (!field) return std::nullopt;
    if (const std::optional<AXElement> parent = elementAttribute(element, QStringLiteral("AXParent"))) {
        if (stringAttribute(*parent, QStringLiteral("AXRole")) == QLatin1String("AXScrollArea")) {
            if (const std::optional<QRectF> scroll = frame(*parent); scroll && scroll->intersects(*field))
                return scroll->intersected(*field);
        }
    }
    return field;
}

std::optional<QRectF> focusedWindowRect(const AXElement& application) {
    const std::optional<AXElement> w = elementAttribute(application, QStringLiteral("AXFocusedWindow"));
    return w ? frame(*w) : std::nullopt;
}

std::optional<AXElement> window(const Target& target) {
    if (!readsOtherApps || !Platform::permissions().accessibilityTrusted()) return std::nullopt;
    if (target.element) {
        ax().setMessagingTimeout(*target.element, kWindowTimeout);
        if (stringAttribute(*target.element, QStringLiteral("AXRole")) == QLatin1String("AXWindow"))
            return target.element;
        return elementAttribute(*target.element, QStringLiteral("AXWindow"));
    }
    if (!target.app) return std::nullopt;
    const AXElement application = ax().application(target.app->pid);
    ax().setMessagingTimeout(application, kWindowTimeout);
    if (target.windowRect) {
        if (const auto windows = elementsAttribute(application, QStringLiteral("AXWindows"))) {
            for (const AXElement& w : *windows)
                if (frame(w) == target.windowRect) return w;
        }
    }
    return elementAttribute(application, QStringLiteral("AXFocusedWindow"));
}

std::optional<QRectF> windowFrame(const Target& target) {
    if (readsOtherApps) {
        const std::optional<AXElement> w = window(target);
        return w ? frame(*w) : std::nullopt;
    }
    if (!target.app) return std::nullopt;
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows())
        if (w.ownerPid == target.app->pid) return w.frame;
    return std::nullopt;
}

void askToTakeKeyboard(const std::optional<AXElement>& window) {
    if (!window) return;
    const Platform::Permissions& p = Platform::permissions();
    if (!((!readsOtherApps && p.canPostEvents()) || p.accessibilityTrusted())) return;
    ax().setMessagingTimeout(*window, kWindowTimeout);
    ax().perform(*window, QStringLiteral("AXRaise"));
    ax().setAttribute(*window, QStringLiteral("AXMain"), true);
}

} // namespace Filler
