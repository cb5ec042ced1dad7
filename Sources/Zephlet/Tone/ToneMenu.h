#pragma once

#include <QString>

#include <optional>

// The tone menu's texts. Stand-in until the tone menu arrives: no
// footnote for any application.
namespace ToneMenu {
inline std::optional<QString> footnote(const std::optional<QString>& bundleID, const std::optional<QString>& appName) {
    (void)bundleID;
    (void)appName;
    return std::nullopt;
}
} // namespace ToneMenu
