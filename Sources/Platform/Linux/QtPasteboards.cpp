#include "Platform/Linux/QtPasteboards.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Platform::Linux {

namespace {
QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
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
    for (const QString& format : data->formats())
        out.insert(format, data->data(format));
    if (data->hasText() && !out.contains(kPlainTextType)) out.insert(kPlainTextType, data->text().toUtf8());
    return out;
}

void ClipboardPasteboard::setContents(const PasteboardContents& contents) {
    watch();
    QClipboard* board = clipboard();
    if (!board) return;
    auto* data = new QMimeData;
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
