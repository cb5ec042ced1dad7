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

// Writes a file of a model folder, making its folders.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(PocketSphinxModels, BrokenUserFoldersAreSkippedOnceAndNeverLoaded) {
    TempDir dir;
    const QString root = dir.path();
    const auto write = [&](const QString& path, const QByteArray& bytes) { writeFile(root + "/" + path, bytes); };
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

// A user's folder whose files are all there but hold no model: the
// recogniser's library would end the program loading it, so it is loaded
// in a process of its own first and refused; a folder with a real model
// passes the same check and loads.
TEST(PocketSphinxModels, ADamagedUserModelIsRefusedWithoutEndingTheProgram) {
    TempDir dir;
    const QString root = dir.path();
    const auto write = [&](const QString& path, const QByteArray& bytes) { writeFile(root + "/" + path, bytes); };
    write("de_DE/model.json", R"({"acoustic":"am","languageModel":"de.lm","dictionary":"de.dict"})");
    for (const char* name : {"mdef", "means", "variances", "transition_matrices", "mixture_weights", "feat.params"})
        write(QStringLiteral("de_DE/am/") + name, "s3\nversion 0.1\nendhdr\n\x01\x02garbage");
    write("de_DE/de.lm", "\\data\\\nngram 1=zzz\n");
    write("de_DE/de.dict", "haus h a u s\n");
    const QString system = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    const bool haveSystemModel = QFileInfo::exists(system + "/en-us/mdef");
    if (haveSystemModel) {
        write("en_GB/model.json",
              R"({"acoustic":"am","languageModel":"en.lm.bin","dictionary":"en.dict"})");
        QFile::link(system + "/en-us", root + "/en_GB/am");
        QFile::link(system + "/en-us.lm.bin", root + "/en_GB/en.lm.bin");
        QFile::link(system + "/cmudict-en-us.dict", root + "/en_GB/en.dict");
    }
    qputenv("ZL_SPEECH_CHECK", ZL_SPEECH_CHECK_PROGRAM);
    PocketSphinxRecognition r(QStringLiteral("/nonexistent"), root);
    EXPECT_EQ(r.status("de_DE").kind, SpeechModelStatus::Kind::installed); // listed: its files are there
    EXPECT_EQ(r.borrow("de_DE"), nullptr);
    EXPECT_EQ(r.loads(), 0);
    const QStringList skipped = r.takeSkipped();
    ASSERT_EQ(skipped.size(), 1) << skipped.join('\n').toStdString();
    EXPECT_EQ(skipped.first(), root + "/de_DE: the recogniser cannot load it");
    if (haveSystemModel) {
        EXPECT_NE(r.borrow("en_GB"), nullptr);
        EXPECT_TRUE(r.takeSkipped().isEmpty());
    }
    // Without the checker nothing of the user's is loaded.
    qputenv("ZL_SPEECH_CHECK", "/nonexistent/zephlet-speech-check");
    PocketSphinxRecognition unchecked(QStringLiteral("/nonexistent"), root);
    EXPECT_EQ(unchecked.borrow("de_DE"), nullptr);
    qunsetenv("ZL_SPEECH_CHECK");
}

} // namespace
