#include "Zephlet/Painting/PaintDemo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <memory>

#include "Platform/Platform.h"
#include "Zephlet/Painting/OverlayPainting.h"
#include "Zephlet/Painting/PaintScene.h"

namespace PaintDemo {

namespace {

struct Demo {
    std::unique_ptr<OverlayPainting> painter;
    WatchedWindow window;
    PaintScene scene;
    Platform::TimerHandle follow;
    Platform::Subscription stackWatch;
};

std::unique_ptr<Demo>& current() {
    static std::unique_ptr<Demo> demo;
    return demo;
}

// The frontmost ordinary window of another application.
std::optional<Platform::WindowInfo> frontWindow(quint32 number = 0) {
    const qint32 own = Platform::workspace().currentProcessID();
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows()) {
        if (number != 0) {
            if (w.number == number) return w;
            continue;
        }
        if (w.ownerPid != own && w.layer == 0 && w.number != 0 && w.frame.width() > 0) return w;
    }
    return std::nullopt;
}

} // namespace

bool start(const QString& path, const std::optional<QString>& snapshotDirectory) {
    QTextStream err(stderr);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "paint demo: " << path << ": " << file.errorString() << Qt::endl;
        return false;
    }
    auto parsed = PaintScene::parse(file.read(64 * 1024 * 1024), path);
    if (const QString* error = std::get_if<QString>(&parsed)) {
        err << "paint demo: " << *error << Qt::endl;
        return false;
    }
    const auto front = frontWindow();
    if (!front) {
        err << "paint demo: no window of another application to paint over" << Qt::endl;
        return false;
    }
    auto demo = std::make_unique<Demo>();
    demo->scene = std::get<PaintScene>(std::move(parsed));
    demo->painter = std::make_unique<OverlayPainting>(true);
    demo->window.pid = front->ownerPid;
    demo->window.windowID = front->number;
    demo->window.frame = front->frame;
    demo->window.appName = front->ownerName;
    if (demo->scene.pane) demo->window.selection = WatchSelection::pane(*demo->scene.pane);
    PaintStyle style;
    style.fontSize = demo->scene.fontSize;
    demo->painter->paint(demo->scene.segments, demo->scene.translations, demo->window, style);
    if (demo->scene.progress || demo->scene.pane)
        demo->painter->progress(demo->scene.progress.value_or(WatchProgress::idle), demo->scene.pane, demo->window);

    Demo* raw = demo.get();
    // Follows the window the way the watch's tracking does: by its frame,
    // looked at on every stack notice of the desktop and every 0.04 s.
    auto follow = [raw] {
        const auto now = frontWindow(raw->window.windowID);
        if (!now || now->frame == raw->window.frame) return;
        raw->window.frame = now->frame;
        raw->painter->move(raw->window);
    };
    raw->follow = Platform::scheduler().every(0.04, follow);
    raw->stackWatch = Platform::windowList().onStackChanged(follow);
    if (snapshotDirectory) {
        const QString target = QDir(*snapshotDirectory).filePath(QStringLiteral("paint-overlay.png"));
        Platform::scheduler().after(0.6, [raw, target] {
            if (QWidget* panel = raw->painter->panel(raw->window.windowID)) panel->grab().save(target, "PNG");
        });
    }
    current() = std::move(demo);
    // The panels go before the application object takes its windows down.
    static const bool hooked = (QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                                 QCoreApplication::instance(), [] { stop(); }),
                                true);
    (void)hooked;
    return true;
}

void stop() {
    if (!current()) return;
    current()->follow.cancel();
    current()->stackWatch.cancel();
    current()->painter->stop();
    current().reset();
}

} // namespace PaintDemo
