#include "Zephlet/Voice/VoiceEval.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

#include "Foundation/SharedResult.h"
#include "Platform/FileAudioInput.h"
#include "Platform/Platform.h"
#include "Platform/WavFile.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Voice/SpeechEngines.h"
#include "Zephlet/Voice/VoiceAudio.h"

namespace VoiceEval {

namespace {

void say(const char* mark, const QString& text) {
    std::printf("%s %s\n", mark, text.toUtf8().constData());
    std::fflush(stdout);
}

// Buffers waiting in front of the engine at most: about 1.4 s of 48 kHz
// audio. The file waits while the engine works through them, so memory
// holds this much of a clip however long the clip is.
constexpr std::size_t kMostWaiting = 64;

Task<int> evaluate(QString path, QString language, std::shared_ptr<std::atomic<bool>> quit) {
    WavFile::Stream::Opened opened = WavFile::Stream::open(path);
    if (const QString* error = std::get_if<QString>(&opened)) {
        std::fprintf(stderr, "zephlet: %s: %s\n", path.toUtf8().constData(), error->toUtf8().constData());
        co_return 2;
    }
    const std::shared_ptr<WavFile::Stream> stream = std::move(std::get<std::unique_ptr<WavFile::Stream>>(opened));
    SpeechEngines::Resolved resolved = co_await SpeechEngines::resolve(language);
    if (resolved.kind != SpeechEngines::Resolved::Kind::ready) {
        std::fprintf(stderr, "zephlet: no speech model for %s on this machine%s\n", language.toUtf8().constData(),
                     resolved.kind == SpeechEngines::Resolved::Kind::download
                         ? " (its package is not installed)"
                         : " (unsupported)");
        co_return 2;
    }
    const std::shared_ptr<SpeechEngine> engine = resolved.engine;
    Platform::Scheduler* scheduler = &Platform::scheduler();
    co_await engine->start([scheduler](const QString& text) { scheduler->post([text] { say("~", text); }); });
    // A quit request ends the clip where it is: what was heard is told.
    Platform::FileAudioInput input(
        stream->format(),
        [stream, quit](int frames, Platform::AudioBuffer& buffer) { return !*quit && stream->read(frames, buffer); },
        [engine] { return engine->backlog() >= kMostWaiting; });
    auto audio = std::make_shared<VoiceAudio>(input);
    SharedResult<bool> ended;
    audio->setOnEnd([scheduler, ended] { scheduler->post([ended]() mutable { ended.set(true); }); });
    audio->attach([engine](const Platform::AudioBuffer& buffer) { engine->append(buffer); });
    try {
        co_await audio->startMicrophone();
    } catch (...) {
        std::fprintf(stderr, "zephlet: the clip did not play\n");
        co_return 2;
    }
    co_await ended;
    audio->stop();
    QString text;
    try {
        text = co_await engine->finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephlet: recognition failed: %s\n", e.what());
    }
    say("=", text);
    co_return text.isEmpty() ? 1 : 0;
}

} // namespace

int runIfAsked(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const int at = int(arguments.indexOf(QStringLiteral("--voice-eval")));
    if (at < 0) return -1;
    if (at + 1 >= arguments.size()) {
        std::fputs("zephlet: --voice-eval needs a WAV file\n", stderr);
        return 2;
    }
    const QString path = arguments.at(at + 1);
    const QString language =
        LaunchArguments::valueAfter(arguments, QStringLiteral("--voice-language")).value_or(QStringLiteral("en"));
    QGuiApplication app(argc, argv);
    // A quit request (Ctrl+C, SIGTERM, the terminal closing) stops the clip
    // at once; the text heard so far is still told.
    auto quit = std::make_shared<std::atomic<bool>>(false);
    Platform::processSignals().onTerminationRequest([quit](int) { *quit = true; });
    int status = 2;
    auto run = [](QString path, QString language, std::shared_ptr<std::atomic<bool>> quit, int* status) -> Task<void> {
        *status = co_await evaluate(path, language, quit);
        QCoreApplication::exit(0);
    };
    // Started from the running loop, so that an evaluation that ends at
    // once still ends the loop.
    QTimer::singleShot(0, &app, [&] { detach(run(path, language, quit, &status)); });
    app.exec();
    Platform::Services::shared().endBackgroundWork();
    return status;
}

} // namespace VoiceEval
