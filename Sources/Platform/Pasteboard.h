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
class MemoryPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    PasteboardContents contents() const override { return m_contents; }
    void setContents(const PasteboardContents& contents) override {
        m_contents = contents;
        ++m_changeCount;
    }

private:
    PasteboardContents m_contents;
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
