#include <gtest/gtest.h>

#include <csignal>

#include "Platform/Linux/ApertiumModes.h"
#include "Platform/Linux/ApertiumPipeline.h"
#include "Platform/Linux/ApertiumStream.h"
#include "Platform/Linux/ApertiumTranslation.h"

namespace {

namespace Apertium = Platform::Linux::Apertium;
namespace Stream = Platform::Linux::ApertiumStream;
using Platform::Linux::ApertiumPipeline;
using Platform::Linux::ApertiumTranslation;

TEST(ApertiumModesTest, ModeNamesAreTranslationDirectionsOnly) {
    auto plain = Apertium::parseModeName("eng-spa");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->source, "eng");
    EXPECT_EQ(plain->target, "spa");
    auto variant = Apertium::parseModeName("spa-eng_US");
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->target, "eng");
    EXPECT_EQ(variant->targetVariant, "US");
    for (const char* other : {"eng-spa-morph", "eng-spa-tagger", "README", "eng", "eng-spa-debug"})
        EXPECT_FALSE(Apertium::parseModeName(other)) << other;
}

TEST(ApertiumModesTest, PipelineRunsWithoutAShellInNullFlushModeAndMarksNoUnknownWords) {
    const QString mode = "lt-proc '/d/eng-spa.automorf.bin' | apertium-tagger -g $2 '/d/eng-spa.prob' | "
                         "apertium-pretransfer | lt-proc $1 \"/d/with space/eng-spa.autogen.bin\"\n";
    auto stages = Apertium::parsePipeline(mode);
    ASSERT_TRUE(stages);
    ASSERT_EQ(stages->size(), 4);
    EXPECT_EQ(stages->at(0), QStringList({"lt-proc", "-z", "/d/eng-spa.automorf.bin"}));
    EXPECT_EQ(stages->at(1), QStringList({"apertium-tagger", "-z", "-g", "/d/eng-spa.prob"}));
    EXPECT_EQ(stages->at(2), QStringList({"apertium-pretransfer", "-z"}));
    EXPECT_EQ(stages->at(3), QStringList({"lt-proc", "-z", "-n", "/d/with space/eng-spa.autogen.bin"}));

    // Anything a shell would do beyond a pipeline makes the mode unusable.
    for (const char* unsafe : {"lt-proc x; rm -rf /", "lt-proc x > /tmp/out", "lt-proc $(whoami)", "lt-proc `id`",
                               "lt-proc $HOME/x", "lt-proc x &", "lt-proc x ||", "| lt-proc x", "lt-proc 'x",
                               "lt-proc \"$HOME\""})
        EXPECT_FALSE(Apertium::parsePipeline(unsafe)) << unsafe;
}

TEST(ApertiumModesTest, LanguageCodesMeetIdentifiers) {
    EXPECT_TRUE(Apertium::codesFor("en-GB").contains("eng"));
    EXPECT_TRUE(Apertium::codesFor("en-GB").contains("en"));
    EXPECT_TRUE(Apertium::codesFor("es").contains("spa"));
    EXPECT_TRUE(Apertium::codesFor("nb").contains("nob"));
    EXPECT_TRUE(Apertium::codesFor("hr").contains("hbs"));
    EXPECT_TRUE(Apertium::codesFor("und").isEmpty());
    EXPECT_EQ(Apertium::identifierFor("eng"), "en");
    EXPECT_EQ(Apertium::identifierFor("spa"), "es");
    EXPECT_EQ(Apertium::identifierFor("nob"), "nb");
    EXPECT_EQ(Apertium::identifierFor("ast"), "ast");
    EXPECT_TRUE(Apertium::variantMatches("en-US", "US"));
    EXPECT_FALSE(Apertium::variantMatches("en", "US"));
}

TEST(ApertiumModesTest, DirectionsResolveToTheBestModeOrToTheReasonThereIsNone) {
    QList<Apertium::Mode> installed;
    for (const char* name : {"eng-spa", "spa-eng", "spa-eng_US"}) installed.append(*Apertium::parseModeName(name));

    struct Case {
        QString source, target;
        QString mode; // empty: none
        TranslationError error;
        QString package;
    };
    const Case cases[] = {
        {"en", "es", "eng-spa", {}, {}},
        {"en-GB", "es-MX", "eng-spa", {}, {}},
        {"es", "en", "spa-eng", {}, {}},
        {"es", "en-US", "spa-eng_US", {}, {}},
        {"en", "ca", {}, TranslationError::notInstalled, "apertium-eng-cat"},
        {"pt", "es", {}, TranslationError::notInstalled, "apertium-es-pt"},
        {"zh-Hans", "en", {}, TranslationError::unsupportedSourceLanguage, {}},
        {"en", "zh-Hans", {}, TranslationError::unsupportedTargetLanguage, {}},
        {"en", "ru", {}, TranslationError::unsupportedLanguagePairing, {}},
        {"en", "en", {}, TranslationError::unsupportedLanguagePairing, {}},
        {"", "en", {}, TranslationError::unableToIdentifyLanguage, {}},
    };
    for (const Case& c : cases) {
        const auto resolution = ApertiumTranslation::resolve(installed, c.source, c.target);
        SCOPED_TRACE((c.source + " > " + c.target).toStdString());
        if (!c.mode.isEmpty()) {
            ASSERT_TRUE(resolution.mode);
            EXPECT_EQ(resolution.mode->name, c.mode);
        } else {
            EXPECT_FALSE(resolution.mode);
            EXPECT_EQ(resolution.error, c.error);
            EXPECT_EQ(resolution.package, c.package);
        }
    }
    const QStringList languages = ApertiumTranslation::languages(installed);
    EXPECT_TRUE(languages.contains("en"));
    EXPECT_TRUE(languages.contains("es"));
    EXPECT_TRUE(languages.contains("ca"));
    EXPECT_FALSE(languages.contains("eng"));
}

TEST(ApertiumStreamTest, TextSurvivesTheStreamFormat) {
    const QString texts[] = {
        "Hello world.",
        "a [b] c {d} <e> \\f ^g$ @h /i *j #k ~l",
        "Line one.\nLine two.\n\n\tIndented",
        "⟦1⟧ and [[2]] and {{3}} and <x4/> and [5]",
        "  spaced  out  ",
    };
    for (const QString& text : texts) {
        QByteArray frame = Stream::encode(text);
        ASSERT_EQ(frame.back(), '\0');
        EXPECT_EQ(frame.count('\0'), 1);
        frame.chop(1);
        EXPECT_EQ(Stream::decode(frame), text) << frame.constData();
    }
    // A NUL inside the text cannot end it early.
    EXPECT_EQ(Stream::encode(QStringLiteral("a") + QChar(0) + "b").count('\0'), 1);
}

TEST(ApertiumStreamTest, AnAnswerWithoutTheEndMarkIsIncomplete) {
    EXPECT_EQ(Stream::decode("Hola mundo.[]"), "Hola mundo.");
    EXPECT_EQ(Stream::decode("Hola[\n]mundo[] \n"), "Hola\nmundo \n");
    EXPECT_FALSE(Stream::decode("Hola mundo"));
    EXPECT_FALSE(Stream::decode("Hola []mundo"));
    EXPECT_FALSE(Stream::decode("Hola \\[]"));
    EXPECT_EQ(Stream::withSourceEdges(" Hi.\n", "  Hola.  "), " Hola.\n");
    EXPECT_EQ(Stream::withSourceEdges("Hi", " Hola"), "Hola");
}

// A pipeline of plain programs that echo what they read shows the framing,
// the restart and the time-out without any language data.
TEST(ApertiumPipelineTest, ExchangesFramesRestartsAfterDeathAndNeverHangs) {
    ApertiumPipeline pipeline({{"cat"}, {"cat"}});
    ASSERT_TRUE(pipeline.start());
    EXPECT_EQ(pipeline.exchange(QByteArray("one", 4), 5), QByteArray("one"));
    // Large frames do not deadlock against a full pipe.
    QByteArray big(1 << 20, 'x');
    big.append('\0');
    EXPECT_EQ(pipeline.exchange(big, 10)->size(), 1 << 20);

    // A frame answered twice is out of step.
    EXPECT_FALSE(pipeline.exchange(QByteArray("a\0b", 4), 5));
    EXPECT_FALSE(pipeline.isRunning());

    ASSERT_TRUE(pipeline.start());
    ::kill(pipeline.pids().last(), SIGKILL);
    EXPECT_FALSE(pipeline.exchange(QByteArray("two", 4), 5));
    EXPECT_FALSE(pipeline.isRunning());
    ASSERT_TRUE(pipeline.start());
    EXPECT_EQ(pipeline.exchange(QByteArray("three", 6), 5), QByteArray("three"));

    ApertiumPipeline silent(QList<QStringList>{{"sleep", "30"}});
    ASSERT_TRUE(silent.start());
    EXPECT_FALSE(silent.exchange(QByteArray("x", 2), 0.2));

    QString error;
    ApertiumPipeline missing({{"cat"}, {"zephlet-no-such-program"}});
    EXPECT_FALSE(missing.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(missing.isRunning());
}

} // namespace
