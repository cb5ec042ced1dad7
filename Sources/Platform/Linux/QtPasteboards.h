#pragma once

#include <QObject>

#include <map>
#include <memory>

#include "Foundation/SerialQueue.h"
#include "Platform/PasteboardRead.h"

namespace Platform::Linux {

// The desktop clipboard through Qt. The change count rises with every change
// of the clipboard the desktop reports, and with every write of ours.
class ClipboardPasteboard final : public Pasteboard, public PasteboardReader {
public:
    qint64 changeCount() const override;
    PasteboardContents contents() const override;
    void setContents(const PasteboardContents& contents) override;
    // Counts the requests other applications make for what this program
    // put on the clipboard (X11 asks the owner for the data at each paste).
    std::optional<qint64> fetchCount() const override;
    // X11's selection request names the requestor's window; its process
    // (X-Resource) tells a paste apart from a clipboard manager's read.
    std::optional<qint64> fetchCountBy(qint32 pid) const override;
    // Another application's clipboard is read on a connection of its own,
    // off the main thread (Qt's read waits seconds on a hung owner); our
    // own data is read at once.
    void readItems(double deadline, ItemsRead done) const override;

private:
    void watch() const;
    mutable bool m_watching = false;
    // Made on the first read of another application's clipboard.
    mutable std::unique_ptr<SerialQueue> m_reader;
    mutable std::shared_ptr<qint64> m_changes = std::make_shared<qint64>(0);
    std::shared_ptr<qint64> m_fetches = std::make_shared<qint64>(0);
    std::shared_ptr<std::map<qint32, qint64>> m_fetchesBy = std::make_shared<std::map<qint32, qint64>>();
};

class QtPasteboards final : public Pasteboards {
public:
    Pasteboard& general() override { return m_general; }
    Pasteboard& named(const QString& name) override { return m_named.get(name); }

private:
    ClipboardPasteboard m_general;
    NamedPasteboards m_named;
};

} // namespace Platform::Linux
