#include "Zephlet/Voice/VoiceEval.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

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

Task<int> evaluate(QString path, QString language) {
    const WavFile::Read read = WavFile::load(path);
    if (const QString* error = std::get_if<QString>(&read)) {
        std::fprintf(stderr, "zephlet: %s: %s\n", path.toUtf8().constData(), error->toUtf8().constData());
        co_return 2;
    }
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
    Platform::FileAudioInput input(std::get<Platform::AudioBuffer>(read));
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
    int status = 2;
    auto run = [](QString path, QString language, int* status) -> Task<void> {
        *status = co_await evaluate(path, language);
        QCoreApplication::exit(0);
    };
    // Started from the running loop, so that an evaluation that ends at
    // once still ends the loop.
    QTimer::singleShot(0, &app, [&] { detach(run(path, language, &status)); });
    app.exec();
    Platform::Services::shared().endBackgroundWork();
    return status;
}

} // namespace VoiceEval
