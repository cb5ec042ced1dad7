#pragma once

#include <QString>

#include <functional>

#include "Platform/Subscription.h"

namespace Platform {

// Plain keyboard layouts carry identifiers with this prefix; any other
// identifier names an input method, which composes text.
inline const QString kKeyboardLayoutPrefix = QStringLiteral("com.apple.keylayout.");

// The current keyboard input source.
class InputSources {
public:
    virtual ~InputSources() = default;
    // Identifier of the selected input source; empty when there is none.
    virtual QString currentSourceID() const = 0;
    // Runs `handler` on the main thread after each change of the selected
    // source, until the subscription goes.
    virtual Subscription onChange(std::function<void()> handler) = 0;
};

} // namespace Platform
