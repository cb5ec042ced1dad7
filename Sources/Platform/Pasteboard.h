#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace Platform {

// The contents of a pasteboard: data by MIME type.
using PasteboardContents = QMap<QString, QByteArray>;
// Everything on a pasteboard: one entry per item, in the pasteboard's order
// (a desktop clipboard usually holds a single item in several types).
using PasteboardItems = QList<PasteboardContents>;

inline const QString kPlainTextType = QStringLiteral("text/plain;charset=utf-8");
inline const QString kPngType = QStringLiteral("image/png");

// One pasteboard. Every change of its contents, by anyone, raises the change
// count.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual qint64 changeCount() const = 0;
    virtual PasteboardContents contents() const = 0;
    // Replaces everything on the pasteboard (an empty map clears it).
    virtual void setContents(const PasteboardContents& contents) = 0;

    // Every item with every type whose data could be read.
    virtual PasteboardItems items() const;
    // Replaces everything with these items in one write (an empty list
    // clears the pasteboard).
    virtual void setItems(const PasteboardItems& items);
    // How many times other applications have fetched data that this program
    // put here (a paste asks the owner for the data); none when this
    // pasteboard cannot tell.
    virtual std::optional<qint64> fetchCount() const { return std::nullopt; }
    // The same for the fetches the process `pid` made; none when this
    // pasteboard cannot tell who fetched (a clipboard manager's reads are
    // fetches too, but not the pasting application's).
    virtual std::optional<qint64> fetchCountBy(qint32 pid) const {
        (void)pid;
        return std::nullopt;
    }

    void clearContents() { setContents({}); }
    // Plain text, when the pasteboard holds any.
    std::optional<QString> string() const;
    void setString(const QString& text);
    // An image, or a null image when the pasteboard holds none that decodes.
    QImage image() const;
    void setImage(const QImage& image);
};

// The user's pasteboard and the program's private ones.
class Pasteboards {
public:
    virtual ~Pasteboards() = default;
    // The desktop's clipboard, shared with every application.
    virtual Pasteboard& general() = 0;
    // A private pasteboard of this process with that name, made on first use
    // and kept for the run. It never touches the user's clipboard.
    virtual Pasteboard& named(const QString& name) = 0;
};

// A pasteboard held in memory (the private ones, and the simulated desktop).
class MemoryPasteboard : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    // The first item.
    PasteboardContents contents() const override { return m_items.value(0); }
    void setContents(const PasteboardContents& contents) override {
        setItems(contents.isEmpty() ? PasteboardItems{} : PasteboardItems{contents});
    }
    PasteboardItems items() const override { return m_items; }
    void setItems(const PasteboardItems& items) override {
        m_items = items;
        ++m_changeCount;
    }

private:
    PasteboardItems m_items;
    qint64 m_changeCount = 0;
};

// Private pasteboards by name, in memory, each made when first asked for.
class NamedPasteboards {
public:
    Pasteboard& get(const QString& name) {
        auto& slot = m_named[name];
        if (!slot) slot = std::make_unique<MemoryPasteboard>();
        return *slot;
    }
    bool has(const QString& name) const { return m_named.count(name) > 0; }

private:
    std::map<QString, std::unique_ptr<MemoryPasteboard>> m_named;
};

} // namespace Platform
