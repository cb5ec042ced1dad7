/*
 * Opens an image file in a window of its own with the translation view laid over it, logs each
 * phase the view reports and, given a folder, saves three pictures and ends the program. start
 * checks its arguments, builds the window and returns; the rest runs from the view's phase
 * callback, so the event loop must be running afterwards. The first finished phase leads to
 * saveAndEnd, then saveTextPageAndEnd, each after a wait for drawing. One flag gathers the outcome
 * of the three saves and becomes the exit code.
 */
#include "Zephlet/CaptureView/CaptureTranslateDemo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTextStream>
#include <QWidget>

#include <memory>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/CaptureView/CaptureTranslationView.h"

namespace CaptureTranslateDemo {

namespace {

// Time for the window to be drawn before it is saved.
constexpr double kSettleSeconds = 0.5;

// The grab renders the widget with its children, so grabbing the window takes the capture and the
// view above it together.
bool savePicture(QWidget* widget, const QString& folder, const QString& name) {
    const QImage picture = widget->grab().toImage();
    return !picture.isNull() && picture.save(QDir(folder).filePath(name), "PNG");
}

// The text page, drawn at the size the session gives it, then the baked
// image; the program ends with the result.
void saveTextPageAndEnd(QPointer<QWidget> window, QPointer<CaptureTranslationView> view, QString folder,
                        bool saved) {
    // A null pointer means the window was closed during the wait; its destroyed handler has
    // already asked the program to end.
    if (!window || !view) return;
    // The save stands before the && so that it is tried even when an earlier picture failed; the
    // next save does the same.
    saved = savePicture(window, folder, QStringLiteral("capture-translate-text.png")) && saved;
    const std::optional<QImage> output = view->translatedImage();
    saved = output && output->save(QDir(folder).filePath(QStringLiteral("capture-translate-output.png")), "PNG") &&
            saved;
    Log::event(QStringLiteral("capture_translate_saved"),
               {{QStringLiteral("ok"), saved ? QStringLiteral("true") : QStringLiteral("false")}});
    QCoreApplication::exit(saved ? 0 : 1);
}

// The image page has to be grabbed before the switch to the text page, because both pages share
// the one window.
void saveAndEnd(QPointer<QWidget> window, QPointer<CaptureTranslationView> view, QString folder) {
    if (!window || !view) return;
    const bool saved = savePicture(window, folder, QStringLiteral("capture-translate-image.png"));
    view->setPage(CapturePage::text);
    const QSize size = view->preferredTextPageSize().toSize();
    // No layout ties the view to the label beneath it, so both are resized by hand.
    window->resize(size);
    view->resize(size);
    Platform::scheduler().after(kSettleSeconds, [window, view, folder, saved] {
        saveTextPageAndEnd(window, view, folder, saved);
    });
}

QString phaseName(const CaptureTranslationPhase& phase) {
    switch (phase.kind) {
    case CaptureTranslationPhase::failed: return QStringLiteral("failed");
    case CaptureTranslationPhase::recognizing: return QStringLiteral("recognizing");
    case CaptureTranslationPhase::translating: return QStringLiteral("translating");
    case CaptureTranslationPhase::done: return QStringLiteral("done");
    case CaptureTranslationPhase::noText: return QStringLiteral("noText");
    }
    return {};
}

} // namespace

bool start(const QString& path, const QString& scaleText, const std::optional<QString>& snapshotDirectory) {
    QTextStream err(stderr);
    bool numeric = false;
    const double scale = scaleText.isEmpty() ? 1.0 : scaleText.toDouble(&numeric);
    // The range test is negated as a whole so that "nan", which converts as a number, is refused
    // too: it fails both comparisons. An empty text leaves `numeric` false, hence the test for it
    // first.
    if (!scaleText.isEmpty() && (!numeric || !(scale >= 0.5 && scale <= 8))) {
        err << "capture translate: the scale " << scaleText << " is not a number from 0.5 to 8" << Qt::endl;
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        err << "capture translate: " << path << ": no such file" << Qt::endl;
        return false;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        err << "capture translate: " << path << ": not an image that can be read (" << reader.errorString() << ")"
            << Qt::endl;
        return false;
    }

    // The capture window: the capture under the view, as the selection
    // shows it beneath the view in a session.
    auto* window = new QLabel(nullptr, Qt::Window);
    window->setPixmap(QPixmap::fromImage(image));
    window->setScaledContents(true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Zephlet capture translation"));
    auto* view = new CaptureTranslationView(CaptureImage{image, scale, std::nullopt}, window);
    window->resize(view->size());
    QPointer<QWidget> guardWindow(window);
    QPointer<CaptureTranslationView> guardView(view);
    QObject::connect(window, &QObject::destroyed, [] { QCoreApplication::exit(0); });
    auto saving = std::make_shared<bool>(false);
    // The view starts reading on a later turn, so a callback set here still hears every phase. The
    // flag is shared through a pointer because the callback can be copied, and it lets only the
    // first finished phase start the saving.
    view->onPhaseChange = [guardWindow, guardView, snapshotDirectory, saving](const CaptureTranslationPhase& phase) {
        Log::event(QStringLiteral("capture_translate_phase"), {{QStringLiteral("phase"), phaseName(phase)}});
        if (phase.busy() || !snapshotDirectory || *saving) return;
        *saving = true;
        Platform::scheduler().after(kSettleSeconds, [guardWindow, guardView, folder = *snapshotDirectory] {
            saveAndEnd(guardWindow, guardView, folder);
        });
    };
    window->show();
    return true;
}

} // namespace CaptureTranslateDemo
