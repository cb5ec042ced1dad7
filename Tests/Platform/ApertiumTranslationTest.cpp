#include "Platform/Linux/ApertiumTranslation.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

#include "Platform/Linux/LinuxServices.h"
#include "Platform/Sim/SimServices.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Text/TermGuard.h"
#include "Zephlet/Text/TranslationText.h"

// Against the real engine: English to Spanish through the installed
// Apertium data. Skipped where that pair is not installed.
namespace {

using Platform::Linux::ApertiumTranslation;
using Platform::Linux::LinuxServices;

class ApertiumTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto modes = Platform::Linux::Apertium::installedModes(Platform::Linux::Apertium::defaultModeFolders());
        if (!ApertiumTranslation::resolve(modes, "en", "es").mode) GTEST_SKIP() << "apertium-eng-spa is not installed";
        auto services = std::make_unique<LinuxServices>();
        m_services = services.get();
        Platform::Services::install(std::move(services));
        m_session = engine().session("en", "es");
    }
    void TearDown() override {
        m_session.reset();
        if (m_services) Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
    }

    ApertiumTranslation& engine() { return m_services->translation(); }

    QString translate(const QString& text) { return blockingWait(m_session->translate(text)).targetText; }

    LinuxServices* m_services = nullptr;
    std::shared_ptr<Platform::TranslationSession> m_session;
};

TEST_F(ApertiumTranslationTest, ReportsInstalledAndPackagedDirections) {
    EXPECT_EQ(blockingWait(engine().status("en", "es")).status, Platform::PackStatus::installed);
    EXPECT_EQ(blockingWait(engine().status("es", "en")).status, Platform::PackStatus::installed);
    EXPECT_EQ(blockingWait(engine().status("zh-Hans", "en")).status, Platform::PackStatus::unsupported);
    const QStringList languages = blockingWait(engine().supportedLanguages());
    EXPECT_TRUE(languages.contains("en"));
    EXPECT_TRUE(languages.contains("es"));
}

TEST_F(ApertiumTranslationTest, EveryAnswerIsCompleteAndBelongsToItsOwnText) {
    // Texts that end in a full stop, a question mark and a URL are the ones
    // a stage could hold back a token of until the next text arrives.
    const QString first = translate("The house is big.");
    const QString second = translate("Where is the dog?");
    const QString third = translate("Visit https://example.com/docs?id=5");
    const QString fourth = translate("Good morning.");
    EXPECT_TRUE(first.contains("casa")) << first.toStdString();
    EXPECT_TRUE(first.endsWith(".")) << first.toStdString();
    EXPECT_TRUE(second.contains("perro")) << second.toStdString();
    EXPECT_TRUE(second.endsWith("?")) << second.toStdString();
    EXPECT_TRUE(third.endsWith("https://example.com/docs?id=5")) << third.toStdString();
    EXPECT_FALSE(fourth.contains("example")) << fourth.toStdString();
    EXPECT_TRUE(fourth.endsWith(".")) << fourth.toStdString();
}

TEST_F(ApertiumTranslationTest, KeepsURLsAddressesAndLineBreaksAndMarksNoUnknownWords) {
    const QString mixed = translate("Write to bob.smith@example.org or see https://example.com/a/b?c=1&d=2 today.");
    EXPECT_TRUE(mixed.contains("bob.smith@example.org")) << mixed.toStdString();
    EXPECT_TRUE(mixed.contains("https://example.com/a/b?c=1&d=2")) << mixed.toStdString();

    const QString lines = translate("The dog sleeps.\n\nThe cat eats.\n");
    EXPECT_EQ(lines.count('\n'), 3) << lines.toStdString();
    EXPECT_TRUE(lines.endsWith('\n'));

    const QString unknown = translate("The zorblaxian quibbet is here");
    EXPECT_FALSE(unknown.contains('*')) << unknown.toStdString();
    EXPECT_FALSE(unknown.contains('#')) << unknown.toStdString();
    EXPECT_TRUE(unknown.contains("zorblaxian")) << unknown.toStdString();
}

// The last word of a text is translated as the plain `apertium` command
// translates it, whatever the sentence ends in: the pipeline's end mark
// once swallowed an ending adverb ("...the export is still" lost
// "todavía").
TEST_F(ApertiumTranslationTest, TheLastWordIsTranslatedAsThePlainCommandTranslatesIt) {
    const auto mode = ApertiumTranslation::resolve(
                          Platform::Linux::Apertium::installedModes(Platform::Linux::Apertium::defaultModeFolders()),
                          "en", "es")
                          .mode;
    // "-d" takes the folder that holds the "modes" folder.
    QDir data = QFileInfo(mode->path).dir();
    data.cdUp();
    auto plain = [&](const QString& text) {
        QProcess process;
        process.start("apertium", {"-u", "-d", data.path(), mode->name});
        if (!process.waitForStarted(10000)) return QString("(apertium did not start)");
        process.write(text.toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput()).simplified();
    };
    const QString endings[] = {
        "the export is still",         // adverb, no full stop
        "I will call you tomorrow",    // adverb of time
        "He ran fast",
        "Please call back soon",
        "The price went up by 15",     // number
        "It costs 12.50",
        "We met at 12:18",             // time
        "Mail me at ann@example.org",  // address
        "Read https://example.com/a",  // link
        "It is done",
        "The export is still running.", // a full stop
        "Is it still?",
        "Line one\nthe export is still\n", // a line break after the word
    };
    for (const QString& text : endings) {
        const QString expected = plain(text);
        EXPECT_EQ(translate(text).simplified(), expected) << text.toStdString();
    }
}

TEST_F(ApertiumTranslationTest, PlaceholdersOfEveryStyleSurviveARoundTrip) {
    const QString text = "Send the report to bob@example.org and read https://example.com/x?y=1 before Monday.";
    for (TermGuard::PlaceholderStyle style : TermGuard::allStyles()) {
        const TermGuard guard(text, "en", "es", style, TermGuard::Scope::full);
        ASSERT_EQ(guard.slots().size(), 2) << TermGuard::rawValue(style).toStdString();
        const QString out = translate(guard.masked());
        const auto restored = guard.restore(out);
        ASSERT_TRUE(restored) << TermGuard::rawValue(style).toStdString() << ": " << out.toStdString();
        EXPECT_TRUE(restored->contains("bob@example.org")) << restored->toStdString();
        EXPECT_TRUE(restored->contains("https://example.com/x?y=1")) << restored->toStdString();
    }
}

// The engine's rules move words around (an English possessive becomes a
// Spanish "de" phrase); a placeholder reaches it and comes back whole
// wherever it stands.
TEST_F(ApertiumTranslationTest, PlaceholdersComeBackWholeInEveryPosition) {
    const QString texts[] = {
        "⟦1⟧'s settings",
        "Open the ⟦1⟧'s settings.",
        "Change ⟦1⟧'s password and ⟦2⟧'s name.",
        "The ⟦1⟧'s ⟦2⟧ is ready",
        "Ask (⟦1⟧), \"⟦2⟧\"; ⟦3⟧! ⟦4⟧? ⟦5⟧: ⟦6⟧, ⟦7⟧.",
        "⟦1⟧\nThe dog sleeps ⟦2⟧\n⟦3⟧ the cat eats.\n⟦4⟧",
        "⟦1⟧⟦2⟧ and x⟦3⟧y",
        "{{1}}'s settings, [[2]]'s menu, ZXQ3's menu and <x4/>'s menu.",
    };
    for (const QString& text : texts) {
        const QString out = translate(text);
        static const QRegularExpression placeholder(QStringLiteral("⟦[0-9]+⟧|\\{\\{[0-9]+\\}\\}|\\[\\[[0-9]+\\]\\]|ZXQ[0-9]+|<x[0-9]+/>"));
        QStringList sent, back;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) sent.append(it.next().captured());
        for (auto it = placeholder.globalMatch(out); it.hasNext();) back.append(it.next().captured());
        sent.sort();
        back.sort();
        EXPECT_EQ(back, sent) << text.toStdString() << " -> " << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("zqxv"), Qt::CaseInsensitive)) << out.toStdString();
    }
    // Through the term guard: the protected name is restored.
    const TermGuard guard("Open the iPhone's settings.", "en", "es", TermGuard::PlaceholderStyle::whiteSquare,
                          TermGuard::Scope::full, false, {{9, 6}});
    ASSERT_EQ(guard.slots().size(), 1);
    const auto restored = guard.restore(translate(guard.masked()));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->contains("iPhone")) << restored->toStdString();
}

TEST_F(ApertiumTranslationTest, GuardedBatchKeepsAddressesAndLinks) {
    const QList<TermGuard> guards = {
        TermGuard("Write to bob@example.org today.", "en", "es"),
        TermGuard("The dog sleeps.", "en", "es"),
        TermGuard("Read https://example.com/docs?id=5 first.", "en", "es"),
    };
    const QStringList out = blockingWait(TranslationText::translate(guards, m_session, "es"));
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(out.at(0).contains("bob@example.org")) << out.at(0).toStdString();
    EXPECT_TRUE(out.at(1).contains("perro")) << out.at(1).toStdString();
    EXPECT_TRUE(out.at(2).contains("https://example.com/docs?id=5")) << out.at(2).toStdString();
}

TEST_F(ApertiumTranslationTest, BatchAnswersCarryTheirIdentifiersAndBlankTextsStayAsTheyAre) {
    const auto responses = blockingWait(m_session->translations({{"The dog.", "0"}, {"  ", "1"}, {"The cat?", "2"}}));
    ASSERT_EQ(responses.size(), 3);
    EXPECT_EQ(responses.at(0).clientIdentifier, "0");
    EXPECT_TRUE(responses.at(0).targetText.contains("perro"));
    EXPECT_EQ(responses.at(1).targetText, "  ");
    EXPECT_EQ(responses.at(2).clientIdentifier, "2");
    EXPECT_TRUE(responses.at(2).targetText.contains("gato"));
}

TEST_F(ApertiumTranslationTest, ADeadPipelineIsStartedAgain) {
    EXPECT_TRUE(translate("The dog.").contains("perro"));
    const QList<qint64> before = engine().runningPrograms();
    ASSERT_FALSE(before.isEmpty());
    ::kill(pid_t(before.at(before.size() / 2)), SIGKILL);
    EXPECT_TRUE(translate("The cat.").contains("gato"));
    const QList<qint64> after = engine().runningPrograms();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
}

// Started programs load their language data only when a first text
// reaches them; a prepared direction has already answered one, so the
// user's first text does not wait for that. Preparing again checks the
// pipeline still answers, and brings back one that died.
TEST_F(ApertiumTranslationTest, APreparedDirectionHasAnsweredAWarmUpText) {
    EXPECT_EQ(engine().answeredTexts(), 0);
    blockingWait(engine().prepare("en", "es"));
    EXPECT_FALSE(engine().runningPrograms().isEmpty());
    EXPECT_EQ(engine().answeredTexts(), 1);
    EXPECT_TRUE(translate("The dog.").contains("perro"));
    EXPECT_EQ(engine().answeredTexts(), 2);

    const QList<qint64> before = engine().runningPrograms();
    ::kill(pid_t(before.first()), SIGKILL);
    blockingWait(m_session->prepareTranslation());
    EXPECT_EQ(engine().answeredTexts(), 3);
    EXPECT_NE(engine().runningPrograms(), before);

    try {
        blockingWait(engine().prepare("en", "ru"));
        ADD_FAILURE() << "an uninstalled direction cannot be prepared";
    } catch (const Platform::TranslationFailure& f) {
        EXPECT_EQ(f.error(), TranslationError::unsupportedLanguagePairing);
    }
}

TEST_F(ApertiumTranslationTest, MissingAndUnsupportedDirectionsFailWithTheirErrors) {
    auto failure = [&](const QString& source, const QString& target) -> std::optional<TranslationError> {
        try {
            blockingWait(engine().session(source, target)->translate("Hello"));
        } catch (const Platform::TranslationFailure& f) {
            return f.error();
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure("zh-Hans", "en"), TranslationError::unsupportedSourceLanguage);
    EXPECT_EQ(failure("en", "ru"), TranslationError::unsupportedLanguagePairing);
}

// On virtual time: nothing runs before the first text, and a direction
// quiet for the whole rest ends its programs (about 100 MiB) until the
// next text.
class ApertiumRestTest : public SimTest {
protected:
    template <typename T>
    T finish(Task<T>&& task) {
        auto p = probe(std::move(task));
        QDeadlineTimer guard(120000);
        while (!p->done && !guard.hasExpired()) {
            time().runPending();
            // The pipeline answers on its own thread.
            QThread::msleep(2);
        }
        if (!p->done) throw std::runtime_error("the translation did not finish");
        if (p->error) std::rethrow_exception(p->error);
        if constexpr (!std::is_void_v<T>) return std::move(*p->value);
    }
};

TEST_F(ApertiumRestTest, APipelineStartsOnFirstUseAndRestsAfterAQuietSpell) {
    const auto modes = Platform::Linux::Apertium::installedModes(Platform::Linux::Apertium::defaultModeFolders());
    if (!ApertiumTranslation::resolve(modes, "en", "es").mode) GTEST_SKIP() << "apertium-eng-spa is not installed";
    ApertiumTranslation engine;
    auto session = engine.session("en", "es");
    EXPECT_EQ(finish(engine.status("en", "es")).status, Platform::PackStatus::installed);
    EXPECT_TRUE(engine.runningPrograms().isEmpty()) << "asking what is installed starts nothing";

    EXPECT_TRUE(finish(session->translate("The dog.")).targetText.contains("perro"));
    EXPECT_FALSE(engine.runningPrograms().isEmpty());
    // Each text starts the quiet spell again.
    time().advance(ApertiumTranslation::kRestSeconds - 1);
    EXPECT_TRUE(finish(session->translate("The cat.")).targetText.contains("gato"));
    time().advance(ApertiumTranslation::kRestSeconds - 1);
    EXPECT_FALSE(engine.runningPrograms().isEmpty());

    time().advance(1);
    EXPECT_TRUE(engine.runningPrograms().isEmpty()) << "quiet for the whole spell";
    // The next text starts the programs again, and so does a preparation.
    EXPECT_TRUE(finish(session->translate("The house.")).targetText.contains("casa"));
    EXPECT_FALSE(engine.runningPrograms().isEmpty());
    time().advance(ApertiumTranslation::kRestSeconds);
    EXPECT_TRUE(engine.runningPrograms().isEmpty());
    finish(session->prepareTranslation());
    EXPECT_FALSE(engine.runningPrograms().isEmpty());
}

} // namespace
