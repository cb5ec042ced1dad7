#pragma once

#include <functional>

// The online translation service. Stand-in until it arrives: no online
// provider is configured, so nothing is ever sent and tones do not apply.
class OnlineTranslation {
public:
    static OnlineTranslation& shared();

    // Whether an online provider (the relay) is configured.
    bool hasProvider() const { return false; }

    // Run when the online daily limit refuses a watch's request.
    std::function<void()> onWatchLimit = [] {};
};
