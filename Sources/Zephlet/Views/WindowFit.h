#pragma once

#include <QRect>

#include <optional>

class QWidget;

// Sizes a dialog window to the height its page reports, within the screen.
// Views only.
namespace WindowFit {

// Reports under this height come from pages not laid out yet.
inline constexpr double kMinimumContent = 100;
// Room kept free above and below on the screen.
inline constexpr int kScreenMargin = 40;
inline constexpr int kBottomMargin = 20;
inline constexpr int kAnimationMs = 200;

// The rule, in Qt's coordinates (y down). `frame` is the window's outer
// frame, `chrome` what of its height is not the page (title bar, tool
// bar), `visible` the screen's available area when there is a screen.
// Gives the new outer frame, or nothing when the report is ignored (under
// 100, not a number) or the height would change by less than a pixel.
// The top edge stays unless the bottom would come within 20 of the visible
// bottom; then the window moves up, never above the visible top.
std::optional<QRect> fitted(const QRect& frame, int chrome, double contentHeight, std::optional<QRect> visible);

// Applies the rule to a window whose page is `content` (its height is the
// page's; the rest of the window is chrome): animated over 0.2 s when the
// window is shown and the desktop animates, else at once.
void apply(QWidget* window, const QWidget* content, double contentHeight);

} // namespace WindowFit
