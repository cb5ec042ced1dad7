#include "Platform/Linux/QtPasteboards.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

#include "Foundation/Scheduler.h"
#include "Platform/Linux/X11ClipboardRead.h"
#include "Platform/Linux/XcbSession.h"

namespace Platform::Linux {

namespace {
QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Set while this program reads the clipboard it owns itself: Qt hands it
// its own data object then, and that read is no fetch by another
// application. Main thread, like every clipboard call.
bool readingOwnData = false;

// The window that asked for the clipboard in the selection request Qt is
// answering now (0 outside one). A native event filter sees the request
// before Qt's clipboard answers it from the data object, on the main
// thread, so the data object can tell who reads it.
xcb_window_t currentRequestor = 0;

class RequestorFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST)
            currentRequestor = reinterpret_cast<const xcb_selection_request_event_t*>(event)->requestor;
        return false; // Qt answers it
    }
};

// Clipboard data that counts the times it is read out, in all and by the
// requesting process. Qt reads it for another application's request (a
// paste, a clipboard manager); this program's own reads are told apart by
// readingOwnData.
class FetchCountingMimeData final : public QMimeData {
public:
    FetchCountingMimeData(std::weak_ptr<qint64> fetches, std::weak_ptr<std::map<qint32, qint64>> fetchesBy)
        : m_fetches(std::move(fetches)), m_fetchesBy(std::move(fetchesBy)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!readingOwnData) {
            if (auto fetches = m_fetches.lock()) ++*fetches;
            xcb_connection_t* c = currentRequestor ? qtXcbConnection() : nullptr;
            const qint32 pid = c ? windowPid(c, currentRequestor) : 0;
            if (auto byPid = m_fetchesBy.lock(); byPid && pid > 0) ++(*byPid)[pid];
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::weak_ptr<qint64> m_fetches;
    std::weak_ptr<std::map<qint32, qint64>> m_fetchesBy;
};
} // namespace

void ClipboardPasteboard::watch() const {
    if (m_watching) return;
    QClipboard* board = clipboard();
    if (!board) return;
    m_watching = true;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        static RequestorFilter filter;
        QCoreApplication::instance()->installNativeEventFilter(&filter);
    }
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
    auto* data = new FetchCountingMimeData(m_fetches, m_fetchesBy);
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

void ClipboardPasteboard::readItems(double deadline, ItemsRead done) const {
    QClipboard* board = clipboard();
    if (!board || QGuiApplication::platformName() != QLatin1String("xcb") || board->ownsClipboard()) {
        Platform::scheduler().post([done = std::move(done), items = items()] { done(items); });
        return;
    }
    auto reply = std::make_shared<ItemsRead>(std::move(done));
    // The answer and the caller's closure go to the main thread together,
    // so nothing of the caller's is let go on the reading thread.
    if (!m_reader) m_reader = std::make_unique<SerialQueue>(QStringLiteral("zephlet.clipboard"));
    const bool queued = m_reader->async([deadline, reply]() mutable {
        std::optional<PasteboardItems> items = readX11Clipboard(deadline);
        Platform::scheduler().post([reply = std::move(reply), items = std::move(items)] { (*reply)(items); });
    });
    if (!queued) Platform::scheduler().post([reply] { (*reply)(std::nullopt); });
}

std::optional<qint64> ClipboardPasteboard::fetchCount() const {
    // Only the X11 clipboard answers other applications through Qt's data
    // object; elsewhere (offscreen, Wayland) nobody can be seen fetching.
    if (!clipboard() || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    return *m_fetches;
}

std::optional<qint64> ClipboardPasteboard::fetchCountBy(qint32 pid) const {
    if (!fetchCount()) return std::nullopt;
    const auto it = m_fetchesBy->find(pid);
    return it == m_fetchesBy->end() ? 0 : it->second;
}

} // namespace Platform::Linux
