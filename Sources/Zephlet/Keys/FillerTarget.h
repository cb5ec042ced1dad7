#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// What the typing side needs of Filler before text insertion arrives.
namespace Filler {

// True when the program may read other applications' fields: it runs
// unconfined on this desktop. With false, permission to post events would
// count as trust.
inline constexpr bool readsOtherApps = true;

// The text field that will receive text, captured when the bar opens.
// Stand-in until text insertion arrives: the application only.
struct Target {
    struct App {
        qint32 pid = 0;
        std::optional<QString> bundleID;
        std::optional<QString> name;
    };
    std::optional<App> app;
};

} // namespace Filler
