#include <gtest/gtest.h>

#include <QRegularExpression>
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
    // Answers carry the full stop `encode` adds after the last word.
    EXPECT_EQ(Stream::decode("Hola mundo..[]"), "Hola mundo.");
    EXPECT_EQ(Stream::decode("Hola[\n]mundo.[] \n"), "Hola\nmundo \n");
    EXPECT_EQ(Stream::decode("Hola mundo.[\n][]"), "Hola mundo\n");
    EXPECT_TRUE(Stream::encode("hello world\n").startsWith("hello world.[\n][]"));
    EXPECT_FALSE(Stream::decode("Hola mundo"));
    EXPECT_FALSE(Stream::decode("Hola []mundo"));
    EXPECT_FALSE(Stream::decode("Hola \\[]"));
    EXPECT_EQ(Stream::withSourceEdges(" Hi.\n", "  Hola.  "), " Hola.\n");
    EXPECT_EQ(Stream::withSourceEdges("Hi", " Hola"), "Hola");
}

TEST(ApertiumStreamTest, PlaceholdersTravelAsOneWordOfLetters) {
    const QString text = "⟦1⟧'s settings, {{2}} and [[3]]; (ZXQ4) <x5/> __T6__ {7} [8]⟦9⟧\n⟦10⟧";
    const Stream::Shielded shielded = Stream::shield(text);
    ASSERT_EQ(shielded.originals,
              QStringList({"⟦1⟧", "{{2}}", "[[3]]", "ZXQ4", "<x5/>", "__T6__", "{7}", "[8]", "⟦9⟧", "⟦10⟧"}));
    // Only letters stand in: nothing the engine could split.
    static const QRegularExpression notWord(QStringLiteral("[⟦⟧\\[\\]{}<>_0-9]"));
    EXPECT_FALSE(shielded.text.contains(notWord)) << shielded.text.toStdString();
    EXPECT_EQ(Stream::unshield(shielded.text, shielded), text);
    // The engine may move the words, change their case and glue letters to
    // them; each comes back as its placeholder. A word that was never sent
    // stays as it is.
    const QString moved = shielded.prefix.toUpper() + "AB" + "s " + shielded.prefix + "aa" + ", " + shielded.prefix + "zz";
    EXPECT_EQ(Stream::unshield(moved, shielded), "{{2}}s ⟦1⟧, " + shielded.prefix + "zz");

    // The stand-in never clashes with the text's own words.
    const Stream::Shielded clash = Stream::shield("Zqxvaa ⟦1⟧");
    EXPECT_FALSE(clash.prefix.isEmpty());
    EXPECT_NE(clash.prefix, "zqxv");
    EXPECT_EQ(Stream::unshield(clash.text, clash), "Zqxvaa ⟦1⟧");
    // Nothing to shield, or no free stand-in: the text goes as it is.
    EXPECT_EQ(Stream::shield("Hello [world]").text, "Hello [world]");
    EXPECT_TRUE(Stream::shield("zqxv qvzx xvqz vzxq ⟦1⟧").prefix.isEmpty());
    EXPECT_EQ(Stream::unshield("⟦1⟧", Stream::shield("zqxv qvzx xvqz vzxq ⟦1⟧")), "⟦1⟧");
    // Many placeholders take longer words.
    QString many;
    for (int i = 1; i <= 700; ++i) many += QStringLiteral("⟦%1⟧ ").arg(i);
    const Stream::Shielded wide = Stream::shield(many);
    EXPECT_EQ(wide.width, 3);
    EXPECT_EQ(Stream::unshield(wide.text, wide), many);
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
