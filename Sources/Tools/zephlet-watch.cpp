// zephlet-watch: plays pictures of a window through the watch's frame
// analysis and pipeline. See Sources/Zephlet/Watch/WatchTool.h.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstring>

#include <memory>

#include "Foundation/SerialQueue.h"
#include "Platform/Linux/ApertiumTranslation.h"
#include "Platform/Linux/Cld2LanguageRecognition.h"
#include "Platform/Linux/TesseractRecognition.h"
#include "Platform/Sim/SimWithRecognition.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Watch/WatchCaptureTool.h"
#include "Zephlet/Watch/WatchTool.h"

namespace {

// The real window stream, on the desktop's own services.
int capture(int argc, char** argv) {
    // Taken before Qt sees them: the X11 platform takes "-title" and
    // "--title" with their value as its own window title option.
    QStringList arguments;
    for (int i = 2; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    Platform::Services::install(Platform::makeDefaultServices());
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = WatchCaptureTool::run(arguments, out, err);
    out.flush();
    err.flush();
    Platform::Services::shared().endBackgroundWork();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "capture") == 0) return capture(argc, argv);
    QCoreApplication app(argc, argv);
    // Virtual time with the real recogniser: a replay moves the clock itself
    // and never waits for the wall clock, only for the reading thread.
    auto owned = std::make_unique<Platform::Sim::SimWithRecognition>(
        std::make_unique<Platform::Linux::TesseractRecognition>());
    Platform::Sim::SimWithRecognition* services = owned.get();
    // Real language recognition and on-device translation for replay
    // --translate; the engines start only when used.
    services->useLanguages(std::make_unique<Platform::Linux::Cld2LanguageRecognition>(),
                           std::make_unique<Platform::Linux::ApertiumTranslation>());
    Platform::Services::install(std::move(owned));
    OCRReading reader;
    WatchTool::Environment env;
    env.reader = &reader;
    env.clock.advance = [services](double seconds) { services->time().advance(seconds); };
    env.clock.settleWorkers = [] { ReadingOCR::readingQueue()->drain(120); };
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = WatchTool::run(app.arguments().mid(1), env, out, err);
    out.flush();
    err.flush();
    return status;
}
