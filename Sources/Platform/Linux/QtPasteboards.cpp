#include "Platform/Linux/QtPasteboards.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Platform::Linux {

namespace {
QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Set while this program reads the clipboard it owns itself: Qt hands it
// its own data object then, and that read is no fetch by another
// application. Main thread, like every clipboard call.
bool readingOwnData = false;

// Clipboard data that counts the times it is read out. Qt reads it for
// another application's request (a paste); this program's own reads are
// told apart by readingOwnData.
class FetchCountingMimeData final : public QMimeData {
public:
    explicit FetchCountingMimeData(std::weak_ptr<qint64> fetches) : m_fetches(std::move(fetches)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!readingOwnData)
            if (auto fetches = m_fetches.lock()) ++*fetches;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::weak_ptr<qint64> m_fetches;
};
} // namespace

void ClipboardPasteboard::watch() const {
    if (m_watching) return;
    QClipboard* board = clipboard();
    if (!board) return;
    m_watching = true;
    std::weak_ptr<qint64> changes = m_changes;
    QObject::connect(board, &QClipboard::dataChanged, board, [changes] {
        if (auto c = changes.lock()) ++*c;
    });
}

qint64 ClipboardPasteboard::changeCount() const {
    watch();
    return *m_changes;
}

PasteboardContents ClipboardPasteboard::contents() const {
    watch();
    PasteboardContents out;
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data) return out;
    readingOwnData = true;
    for (const QString& format : data->formats())
        out.insert(format, data->data(format));
    if (data->hasText() && !out.contains(kPlainTextType)) out.insert(kPlainTextType, data->text().toUtf8());
    readingOwnData = false;
    return out;
}

void ClipboardPasteboard::setContents(const PasteboardContents& contents) {
    watch();
    QClipboard* board = clipboard();
    if (!board) return;
    auto* data = new FetchCountingMimeData(m_fetches);
    for (auto it = contents.constBegin(); it != contents.constEnd(); ++it) {
        if (it.key() == kPlainTextType || it.key() == QLatin1String("text/plain"))
            data->setText(QString::fromUtf8(it.value()));
        else
            data->setData(it.key(), it.value());
    }
    board->setMimeData(data, QClipboard::Clipboard);
    ++*m_changes;
}

} // namespace Platform::Linux

namespace Platform::Linux {

std::optional<qint64> ClipboardPasteboard::fetchCount() const {
    // Only the X11 clipboard answers other applications through Qt's data
    // object; elsewhere (offscreen, Wayland) nobody can be seen fetching.
    if (!clipboard() || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    return *m_fetches;
}

} // namespace Platform::Linux
