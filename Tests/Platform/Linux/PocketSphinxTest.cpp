// The real recogniser: pocketsphinx with the US-English model of Debian's
// pocketsphinx-en-us (installed by scripts/setup), fed recorded clips
// through the dictation engine. Also the user model folders and the WAV
// reader.

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "Platform/Linux/PocketSphinxRecognition.h"
#include "Platform/WavFile.h"
#include "Support/EventLoop.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Support/TempDir.h"
#include "Zephlet/Voice/AnalyzerEngine.h"

namespace {

using Platform::Linux::PocketSphinxRecognition;
using Platform::SpeechModelStatus;

QString clip(const char* name) { return QStringLiteral(ZL_VOICE_FIXTURES "/") + QString::fromUtf8(name); }

class PocketSphinxTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        if (recognition.status("en_US").kind != SpeechModelStatus::Kind::installed)
            GTEST_SKIP() << "the pocketsphinx-en-us model is not installed (scripts/setup installs it)";
    }

    // The clip through the engine in 1024-frame buffers, as the
    // microphone would hand it over.
    QString decode(const Platform::AudioBuffer& audio, bool legacy = false) {
        AnalyzerEngine engine(recognition, "en_US", "en", legacy);
        auto started = probe(engine.start({}));
        EXPECT_TRUE(runUntil([&] { return started->done; }, 60000));
        const int channels = audio.format.channels;
        for (int at = 0; at < audio.frames(); at += 1024) {
            Platform::AudioBuffer b;
            b.format = audio.format;
            const int n = std::min(1024, audio.frames() - at);
            b.ints.assign(audio.ints.begin() + at * channels, audio.ints.begin() + (at + n) * channels);
            engine.append(b);
        }
        auto finished = probe(engine.finish());
        EXPECT_TRUE(runUntil([&] { return finished->done; }, 60000));
        return finished->value.value_or("<error>");
    }

    PocketSphinxRecognition recognition{{}, QStringLiteral("/nonexistent")};
};

TEST_F(PocketSphinxTest, ClipsDecodeToTheirTexts) {
    struct Case {
        const char* file;
        const char* text;
    };
    for (const Case& c : {Case{"goforward.wav", "go forward ten meters"},
                          Case{"something.wav", "go somewhere and do something"}}) {
        const WavFile::Read read = WavFile::load(clip(c.file));
        ASSERT_TRUE(std::holds_alternative<Platform::AudioBuffer>(read)) << c.file;
        const auto& audio = std::get<Platform::AudioBuffer>(read);
        EXPECT_EQ(decode(audio), c.text) << c.file;
        EXPECT_EQ(decode(audio, true), c.text) << c.file << " (utterance form)";
    }
    // Four engines in a row loaded the model once.
    EXPECT_EQ(recognition.loads(), 1);
}

TEST_F(PocketSphinxTest, SilenceGivesNoText) {
    Platform::AudioBuffer silence;
    silence.format = {16000, 1, Platform::SampleType::int16};
    silence.ints.assign(32000, 0);
    EXPECT_EQ(decode(silence), "");
}

TEST_F(PocketSphinxTest, CancelDuringDecodingEndsTheEngine) {
    const auto audio = std::get<Platform::AudioBuffer>(WavFile::load(clip("something.wav")));
    AnalyzerEngine engine(recognition, "en_US", "en");
    auto started = probe(engine.start({}));
    ASSERT_TRUE(runUntil([&] { return started->done; }, 60000));
    for (int i = 0; i < 20; ++i)
        engine.append(audio);
    engine.cancel();
    auto finished = probe(engine.finish());
    ASSERT_TRUE(runUntil([&] { return finished->done; }));
    EXPECT_TRUE(finished->errorAs<Cancelled>());
}

TEST(PocketSphinxModels, BrokenUserFoldersAreSkippedOnceAndNeverLoaded) {
    TempDir dir;
    const QString root = dir.path();
    const auto write = [&](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(root + "/" + path).path());
        QFile f(root + "/" + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // A whole model (the files need only be readable to be listed).
    write("de_DE/model.json", R"({"acoustic":"am","languageModel":"de.lm","dictionary":"de.dict"})");
    write("de_DE/am/mdef", "x");
    write("de_DE/de.lm", "x");
    write("de_DE/de.dict", "x");
    write("fr_FR/model.json", "{not json");
    write("es_ES/model.json", R"({"acoustic":"am","languageModel":"es.lm","dictionary":"es.dict"})");
    write("it_IT/model.json", R"({"acoustic":"../../etc","languageModel":"a","dictionary":"b"})");
    write("not-a-locale/model.json", "{}");
    QDir().mkpath(root + "/pt_BR");
    PocketSphinxRecognition r(QStringLiteral("/nonexistent"), root);
    EXPECT_EQ(r.status("de_DE").kind, SpeechModelStatus::Kind::installed);
    for (const char* locale : {"fr_FR", "es_ES", "it_IT", "pt_BR", "zh_CN"})
        EXPECT_EQ(r.status(locale).kind, SpeechModelStatus::Kind::unsupported) << locale;
    // Without the system model, US English is a package to install.
    EXPECT_EQ(r.status("en_US").kind, SpeechModelStatus::Kind::installable);
    EXPECT_EQ(r.status("en_US").packages, QStringList{"pocketsphinx-en-us"});
    const QStringList skipped = r.takeSkipped();
    EXPECT_EQ(skipped.size(), 5) << skipped.join('\n').toStdString();
    EXPECT_TRUE(r.takeSkipped().isEmpty());
}

} // namespace
