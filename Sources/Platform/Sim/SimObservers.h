#pragma once

#include <map>
#include <memory>
#include <utility>

#include "Platform/Platform.h"
#include "Platform/Subscription.h"

// Observer lists of the simulated desktop: a map of handlers by id, shared
// so that a notice already on its way finds the list gone, not a dangling
// one.
namespace Platform::Sim {

template <typename Map>
Subscription observe(const std::shared_ptr<Map>& map, int id, typename Map::mapped_type handler) {
    map->emplace(id, std::move(handler));
    std::weak_ptr<Map> observers = map;
    return Subscription([observers, id] {
        if (auto live = observers.lock()) live->erase(id);
    });
}

// Tells every observer on the next turn of the main loop, as the desktop's
// notice arrives.
template <typename Map, typename... Args>
void notifyLater(const std::shared_ptr<Map>& map, Args... args) {
    std::weak_ptr<Map> observers = map;
    Platform::scheduler().post([observers, args...] {
        auto live = observers.lock();
        if (!live) return;
        // Copy first: a handler may drop its own subscription.
        const auto handlers = *live;
        for (const auto& [id, handler] : handlers)
            if (live->count(id)) handler(args...);
    });
}

// One `T` per simulated desktop, made on first use and living exactly as
// long as that desktop: the desktop's own observer list owns it, so a new
// desktop at the same address never finds an old one. For services added
// beside the desktop's (the window watch, the pointer). Main thread only.
template <typename T, typename Desktop>
T& attachedTo(Desktop& desktop) {
    struct Entry {
        std::weak_ptr<T> object;
        Subscription keep;
    };
    static std::map<const Desktop*, Entry> entries;
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.object.expired() ? entries.erase(it) : std::next(it);
    if (auto it = entries.find(&desktop); it != entries.end()) return *it->second.object.lock();
    auto object = std::make_shared<T>(desktop);
    T& result = *object;
    // A handler that does nothing but hold the object; the desktop drops
    // it, and the object, when it goes.
    Entry entry{object, desktop.onChange([object] {})};
    entries.emplace(&desktop, std::move(entry));
    return result;
}

} // namespace Platform::Sim
