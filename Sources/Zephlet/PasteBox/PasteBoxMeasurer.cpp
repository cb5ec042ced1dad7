#include "PasteBoxMeasurer.h"

#include <QJsonObject>

#include <cmath>

#include "Foundation/QueueTask.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/PasteBox/PasteBoxWindows.h"

using namespace PasteBox;

PasteBoxMeasurer::PasteBoxMeasurer(Defaults& defaults)
    : m_defaults(defaults), m_queue(std::make_shared<SerialQueue>(QStringLiteral("zephlet.pastebox"))) {}

PasteBoxMeasurer::~PasteBoxMeasurer() = default;

QString PasteBoxMeasurer::key(const QString& bundleID, bool dark) {
    // The first running application of that identifier stands for it; "?"
    // when none runs or the desktop cannot tell its build.
    // The application may run as its Linux client, under its window class.
    QString version;
    for (const Platform::RunningApplication& app : Platform::workspace().runningApplications())
        if (app.bundleID == bundleID || servedApplication(app.bundleID) == bundleID) {
            version = Platform::workspace().applicationVersion(app.pid).value_or(QString());
            break;
        }
    return calibrationKey(bundleID, version, dark);
}

std::optional<Calibration> PasteBoxMeasurer::calibration(const QString& bundleID, bool dark) {
    const QJsonValue store = m_defaults.value(QLatin1String(kCalibrationStoreKey)).value_or(QJsonValue());
    return calibrationIn(store, key(bundleID, dark));
}

namespace {

void logCalibrated(const QString& bundleID, bool dark, const Calibration& now) {
    const QString none = QStringLiteral("-");
    Log::event(QStringLiteral("pastebox_calibrated"),
               {{QStringLiteral("app"), bundleID},
                {QStringLiteral("dark"), Log::flag(dark)},
                {QStringLiteral("caret"), now.caretColor ? now.caretColor->text() : none},
                {QStringLiteral("caret_w"), now.caretWidth ? widthText(*now.caretWidth) : none},
                {QStringLiteral("text"), now.textColor ? now.textColor->text() : none}});
}

} // namespace

void PasteBoxMeasurer::forget(const QString& bundleID, bool dark) {
    std::optional<QJsonObject> store = m_defaults.dictionary(QLatin1String(kCalibrationStoreKey));
    if (!store || !store->contains(key(bundleID, dark))) return;
    store->remove(key(bundleID, dark));
    m_defaults.set(QLatin1String(kCalibrationStoreKey), *store);
    logCalibrated(bundleID, dark, Calibration{});
}

void PasteBoxMeasurer::remember(const Calibration& learned, const QString& bundleID, bool dark) {
    if (learned.isBlank()) return;
    const Calibration old = calibration(bundleID, dark).value_or(Calibration{});
    const auto builtIn = profile(bundleID, dark);
    const RGB reference = builtIn ? builtIn->background : RGB{0, 0, 0};
    const Calibration next = merged(old, learned, reference);
    if (next == old) return;
    // A store that is no dictionary is replaced by one that is.
    QJsonObject store = m_defaults.dictionary(QLatin1String(kCalibrationStoreKey)).value_or(QJsonObject());
    store.insert(key(bundleID, dark), next.toJson());
    m_defaults.set(QLatin1String(kCalibrationStoreKey), store);
    logCalibrated(bundleID, dark, next);
}

Task<std::optional<QImage>> PasteBoxMeasurer::capture(QRectF rect, Platform::Screen screen) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Platform::CaptureResult result = co_await Platform::screenCapture().capture(rect, screen, false);
        if (result.ok() && !result.image.isNull()) co_return result.image;
    }
    co_return std::nullopt;
}

Task<Measured> PasteBoxMeasurer::measure(qint32 pid, QRectF window, Profile profile, std::optional<QPointF> hint) {
    if (!Platform::permissions().canCaptureScreen()) co_return Lost::noPermission;
    const std::weak_ptr<int> life = m_life;
    const QList<Platform::Screen> screens = Platform::screens().screens();
    const std::optional<quint32> windowID = matchWindow(windows(), pid, window);
    if (!windowID) co_return Lost::windowGone;
    // The window list's frame, not the one the caller was given (on X11 the
    // accessibility layer's frame includes the window manager's
    // decorations): the box, the tracker and the cover checks all compare
    // against the list.
    if (const QList<Platform::WindowInfo> listed = windows(*windowID); !listed.isEmpty()) window = listed[0].frame;
    const QRectF area(window.x(), window.y(), window.width(), window.height() * 0.5);
    QList<QRectF> frames;
    QList<ScreenScale> scales;
    for (const Platform::Screen& s : screens) {
        frames.append(s.frame);
        scales.append({s.frame, s.scale});
    }
    if (captureTiles(area, frames).isEmpty()) co_return Lost::noCapture;
    auto tile = [screens](QRectF rect, int index) -> Task<std::optional<QImage>> {
        return capture(rect, screens.value(index));
    };
    const std::optional<Capture> captured = co_await captureAcrossScreens(area, scales, tile);
    if (!captured || life.expired()) co_return Lost::noCapture;

    AnalysisInput input;
    input.image = captured->image;
    input.rect = captured->rect;
    input.scale = captured->scale;
    input.profile = profile;
    input.pid = pid;
    input.windowID = *windowID;
    input.windowFrame = window;
    input.hint = hint;
    input.now = Platform::clock().now();
    // The analysis works on its own copies; the capture is shared, not
    // copied again.
    auto work = [input = std::move(input)]() { return analyse(input); };
    const Analysis analysis = co_await runOn(*m_queue, std::move(work));
    if (life.expired()) co_return Lost::noCapture;

    // A window that closed or moved meanwhile: the pixels show a place the
    // box no longer is.
    const QList<Platform::WindowInfo> now = windows(*windowID);
    if (now.isEmpty() || !now[0].onScreen) co_return Lost::windowGone;
    const QRectF& frame = now[0].frame;
    if (std::abs(frame.x() - window.x()) >= 2 || std::abs(frame.y() - window.y()) >= 2 ||
        std::abs(frame.width() - window.width()) >= 2 || std::abs(frame.height() - window.height()) >= 2)
        co_return Lost::noCapture;

    // Under the profile's identifier, however the desktop names the
    // client: the session reads and forgets it by that identifier too.
    if (!profile.bundleID.isEmpty()) remember(analysis.learned, profile.bundleID, profile.dark);
    co_return analysis.result;
}
