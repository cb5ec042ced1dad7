#pragma once

#include <memory>

#include "Platform/Pasteboard.h"

namespace Platform::Sim {

// The simulated clipboard and private pasteboards, all in memory. Tests put
// what another application copied with general().setContents(...) and read
// back what the program left there.
class SimPasteboards final : public Pasteboards {
public:
    Pasteboard& general() override { return m_general; }
    Pasteboard& named(const QString& name) override { return m_named.get(name); }
    // Whether a private pasteboard of that name was ever asked for.
    bool hasNamed(const QString& name) const { return m_named.has(name); }

private:
    MemoryPasteboard m_general;
    NamedPasteboards m_named;
};

} // namespace Platform::Sim
