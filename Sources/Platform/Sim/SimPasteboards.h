#pragma once

#include <map>
#include <memory>

#include "Platform/Pasteboard.h"

namespace Platform::Sim {

// The simulated clipboard and private pasteboards, all in memory. Tests put
// what another application copied with general().setContents(...) and read
// back what the program left there.
class SimPasteboards final : public Pasteboards {
public:
    Pasteboard& general() override { return m_general; }
    Pasteboard& named(const QString& name) override {
        auto& slot = m_named[name];
        if (!slot) slot = std::make_unique<MemoryPasteboard>();
        return *slot;
    }
    // Whether a private pasteboard of that name was ever asked for.
    bool hasNamed(const QString& name) const { return m_named.count(name) > 0; }

private:
    MemoryPasteboard m_general;
    std::map<QString, std::unique_ptr<MemoryPasteboard>> m_named;
};

} // namespace Platform::Sim
