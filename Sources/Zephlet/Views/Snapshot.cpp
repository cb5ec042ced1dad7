#include "Zephlet/Views/Snapshot.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>
#include <QWindow>

#include <mutex>

#include "Platform/Platform.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Log.h"

namespace Snapshot {

namespace {

const QString kSnapshot = QStringLiteral("--snapshot");
const QString kDrive = QStringLiteral("--drive");

// A rectangle the way the event log has always shown one.
QString rectText(const QRectF& r) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()), QString::number(r.height()));
}

QRectF programFrame(const QWidget* window) { return Platform::Coordinates::fromQt(window->frameGeometry()); }

void capture(const QPointer<QWidget>& window, const QString& name, bool hadWindow) {
    if (!hadWindow || !window) {
        Log::event(QStringLiteral("snapshot_failed"),
                   {{QStringLiteral("name"), name}, {QStringLiteral("why"), QStringLiteral("no_view")}});
        return;
    }
    QWidget* view = window->window();
    if (view->width() <= 0 || view->height() <= 0) {
        Log::event(QStringLiteral("snapshot_failed"),
                   {{QStringLiteral("name"), name},
                    {QStringLiteral("why"), QStringLiteral("rep")},
                    {QStringLiteral("view"), rectText(QRectF(QPointF(0, 0), QSizeF(view->size())))},
                    {QStringLiteral("window"), rectText(programFrame(view))},
                    {QStringLiteral("visible"), Log::flag(view->isVisible())}});
        return;
    }
    const QPixmap cached = view->grab();
    QImage image(cached.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(cached.devicePixelRatio());
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // An opaque window shows its background colour under whatever its
        // views leave uncovered; a see-through one stays see-through.
        const QColor background = view->palette().color(QPalette::Window);
        if (!view->testAttribute(Qt::WA_TranslucentBackground) && background.alpha() > 0)
            painter.fillRect(QRectF(QPointF(0, 0), QSizeF(view->size())), background);
        painter.drawPixmap(0, 0, cached);
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            Log::event(QStringLiteral("snapshot_failed"),
                       {{QStringLiteral("name"), name}, {QStringLiteral("why"), QStringLiteral("png")}});
            return;
        }
    }
    if (auto dir = directory()) {
        QFile file(QDir(*dir).filePath(name + QStringLiteral(".png")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(png); // write errors are ignored
    }
    Log::event(QStringLiteral("snapshot"), {{QStringLiteral("name"), name}});
}

} // namespace

std::optional<QString> directory() {
    static std::mutex mutex;
    static std::optional<QStringList> computedFor;
    static std::optional<QString> folder;
    const QStringList arguments = LaunchArguments::current();
    std::lock_guard lock(mutex);
    if (computedFor != arguments) {
        computedFor = arguments;
        folder = LaunchArguments::valueAfter(arguments, kSnapshot);
        if (folder) QDir().mkpath(*folder); // a failure only means the files are not written
    }
    return folder;
}

bool isActive() { return directory().has_value() && !LaunchArguments::contains(LaunchArguments::current(), kDrive); }

void save(QWidget* window, const QString& name, double seconds) {
    if (!directory()) return;
    QPointer<QWidget> target = window;
    const bool hadWindow = window != nullptr;
    Platform::scheduler().after(seconds, [target, name, hadWindow] { capture(target, name, hadWindow); });
}

QString stateText(QWidget* inputBar, bool* barOnScreen) {
    const qint32 pid = Platform::workspace().currentProcessID();
    const quint32 barNumber = inputBar ? Platform::windowNumber(inputBar->windowHandle()) : 0;
    QList<Platform::WindowInfo> mine;
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows())
        if (w.ownerPid == pid) mine.append(w);
    bool onScreen = false;
    for (const Platform::WindowInfo& w : mine)
        if (inputBar && barNumber != 0 && w.number == barNumber) onScreen = true;
    if (barOnScreen) *barOnScreen = onScreen;

    QString text = QStringLiteral("输入条在屏幕上：") + (onScreen ? QStringLiteral("是") : QStringLiteral("否")) +
                   QLatin1Char('\n');
    for (const Platform::WindowInfo& w : mine) {
        const bool isBar = inputBar && barNumber != 0 && w.number == barNumber;
        text += (isBar ? QStringLiteral("输入条") : QStringLiteral("其他窗口")) + QStringLiteral(" #") +
                QString::number(w.number);
        text +=
            QStringLiteral(" x=") + QString::number(w.frame.x()) + QStringLiteral(" y=") + QString::number(w.frame.y());
        text += QStringLiteral(" 宽=") + QString::number(w.frame.width()) + QStringLiteral(" 高=") +
                QString::number(w.frame.height());
        text += QLatin1Char('\n');
    }
    return text;
}

void saveState(const QString& name, QWidget* inputBar) {
    if (!directory()) return;
    QPointer<QWidget> bar = inputBar;
    Platform::scheduler().after(0.4, [name, bar] {
        bool onScreen = false;
        const QString text = stateText(bar.data(), &onScreen);
        if (auto dir = directory()) {
            QSaveFile file(QDir(*dir).filePath(name + QStringLiteral(".txt")));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(text.toUtf8());
                file.commit(); // write errors are ignored
            }
        }
        Log::event(QStringLiteral("snapshot_state"),
                   {{QStringLiteral("name"), name}, {QStringLiteral("inputbar_on_screen"), Log::flag(onScreen)}});
    });
}

} // namespace Snapshot
