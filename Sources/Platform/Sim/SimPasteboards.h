#pragma once

#include <map>
#include <memory>

#include "Platform/Pasteboard.h"

namespace Platform::Sim {

// The simulated desktop clipboard. Like the X11 clipboard it can tell its
// owner when another application fetched the data (turn that off to model a
// desktop that cannot tell). Simulated applications paste through fetch().
class SimClipboard final : public MemoryPasteboard {
public:
    std::optional<qint64> fetchCount() const override {
        if (!m_reportsFetches) return std::nullopt;
        return m_fetches;
    }
    std::optional<qint64> fetchCountBy(qint32 pid) const override {
        if (!m_reportsFetches || !m_tellsWho) return std::nullopt;
        const auto it = m_fetchesBy.find(pid);
        return it == m_fetchesBy.end() ? 0 : it->second;
    }
    void setReportsFetches(bool on) { m_reportsFetches = on; }
    // Whether the clipboard can tell which process fetched (on by default).
    void setTellsWhoFetched(bool on) { m_tellsWho = on; }
    // Another application reads every item (a paste, a clipboard manager),
    // the process `by` when known.
    PasteboardItems fetch(std::optional<qint32> by = std::nullopt) {
        ++m_fetches;
        if (by) ++m_fetchesBy[*by];
        return items();
    }
    // Another application puts its own items on the clipboard (the user copied).
    void copyFromOtherApp(const PasteboardItems& items) { setItems(items); }

private:
    bool m_reportsFetches = true;
    bool m_tellsWho = true;
    qint64 m_fetches = 0;
    std::map<qint32, qint64> m_fetchesBy;
};

// The simulated clipboard and private pasteboards, all in memory. Tests put
// what another application copied with general().setContents(...) and read
// back what the program left there.
class SimPasteboards final : public Pasteboards {
public:
    Pasteboard& general() override { return m_general; }
    Pasteboard& named(const QString& name) override { return m_named.get(name); }
    SimClipboard& clipboard() { return m_general; }
    // Whether a private pasteboard of that name was ever asked for.
    bool hasNamed(const QString& name) const { return m_named.has(name); }

private:
    SimClipboard m_general;
    NamedPasteboards m_named;
};

} // namespace Platform::Sim
