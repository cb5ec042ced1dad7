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

    // An input method's context takes keys as soon as its field has the
    // focus, so nothing needs warming up before the first key (IBus and
    // Fcitx on X11). Elsewhere the first letter may be swallowed or come
    // through as plain text while the method wakes up.
    virtual bool contextReadyOnFocus() const { return false; }
    // Keys this program posts reach its own focused window through the
    // input method, as typed keys do (XTest on X11): replaying a key that
    // way lets a composing method see it.
    virtual bool postedKeysReachInputMethod() const { return false; }
};

} // namespace Platform
