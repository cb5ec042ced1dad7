/*
 * Pins down which on-screen texts WatchPipeline covers with a translation, and how it checks a
 * translation that comes back. A test sets the recogniser's answers, puts segments into the
 * pipeline's shown map, then calls worthCovering or one of the static helpers and reads the
 * pipeline's own maps. Verdicts stay in the worth map between calls, so a test that changes an
 * answer for a segment already judged has to clear that map first.
 */
#include <gtest/gtest.h>

#include "Foundation/SerialQueue.h"
#include "Support/SimTest.h"
#include "WatchPipelineSupport.h"
#include "Zephlet/Watch/WatchPipeline.h"

// What is worth translating, with a simulated recogniser whose answers
// each test sets.
namespace {

class WatchWorthTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        pipeline = std::make_shared<WatchPipeline>(reader, painter);
        // Reads the fixture's field at call time, so a test can switch the native language after
        // the pipeline is built.
        pipeline->nativeLanguage = [this] { return native; };
    }
    void answer(const QString& text, const QString& language, double probability) {
        sim().languages().setAnswer(text, language, probability);
    }
    // Registers the segment under its id, which makes it a neighbour for row texts and a source
    // for the window language; segmentAt alone leaves it out of both.
    Segment show(const QString& text, const QRectF& frame, bool confident = true) {
        const Segment s = segmentAt(text, frame, confident);
        pipeline->shown.insert(s.id, s);
        return s;
    }

    // Declared before the pipeline because members are destroyed in reverse order: the fixture
    // lets go of the pipeline first.
    ScriptedReader reader;
    RecordingPainter painter;
    std::shared_ptr<WatchPipeline> pipeline;
    QString native = QStringLiteral("en");
};

TEST_F(WatchWorthTest, UnsureTimesAndMarksAreNeverCovered) {
    const Segment unsure = show("Wo ist der Bahnhof bitte sehr", QRectF(0, 0, 200, 10), false);
    answer(unsure.text, "de", 0.99);
    EXPECT_FALSE(pipeline->worthCovering(unsure));
    // A refusal for unsure recognition leaves no verdict behind, so the same words can still be
    // accepted once they are read with confidence.
    EXPECT_TRUE(pipeline->worth.isEmpty());
    for (const QString& text : {QStringLiteral("下午 3:05"), QStringLiteral("10:42 PM ✓"), QStringLiteral("✓✓"),
                                QStringLiteral("12 34 ⊕")}) {
        SCOPED_TRACE(text.toStdString());
        // A confident foreign answer, so the refusal below can only come from the text itself
        // having too little to translate.
        answer(text, "zh-Hans", 0.99);
        EXPECT_FALSE(pipeline->worthCovering(segmentAt(text, QRectF(0, 20, 60, 10))));
    }
    // The German answer set for the same words above still applies; here the segment is confident.
    const Segment foreign = show("Wo ist der Bahnhof bitte sehr", QRectF(0, 40, 200, 10));
    EXPECT_TRUE(pipeline->worthCovering(foreign));
    // An answer-less recogniser makes a text not native.
    EXPECT_TRUE(pipeline->worthCovering(show("zzq vvx kkp wwrt jjd", QRectF(0, 60, 200, 10))));
    answer("This is plainly English text here", "en", 0.99);
    EXPECT_FALSE(pipeline->worthCovering(show("This is plainly English text here", QRectF(0, 80, 200, 10))));
}

TEST_F(WatchWorthTest, ANewNativeLanguageEmptiesTheSevenMaps) {
    const Segment s = show("Wo ist der Bahnhof bitte sehr", QRectF(0, 0, 200, 10));
    pipeline->worthCovering(s);
    const QString key = s.translationKey();
    const QDateTime now = Platform::clock().now();
    pipeline->cache.insert(key, "x");
    pipeline->localCache.insert(key, "x");
    pipeline->aiPausedUntil.insert(key, now);
    pipeline->tries.insert(key, 1);
    pipeline->recognizedAt.insert(key, now);
    pipeline->sentAt.insert(key, now);
    // Same native language as in the first call, so the filled maps must survive this one.
    pipeline->worthCovering(s);
    EXPECT_EQ(pipeline->cache.size(), 1);
    native = "fr";
    pipeline->worthCovering(s);
    EXPECT_TRUE(pipeline->cache.isEmpty());
    EXPECT_TRUE(pipeline->localCache.isEmpty());
    EXPECT_TRUE(pipeline->aiPausedUntil.isEmpty());
    EXPECT_TRUE(pipeline->tries.isEmpty());
    EXPECT_TRUE(pipeline->recognizedAt.isEmpty());
    EXPECT_TRUE(pipeline->sentAt.isEmpty());
    // The call that empties the maps also judges the segment, hence one verdict and not none.
    EXPECT_EQ(pipeline->worth.size(), 1);
}

TEST_F(WatchWorthTest, ShortTexts) {
    struct Row {
        const char* text;
        bool isShort;
    };
    // Enough words or enough characters each suffice to stop a text being short: four words pass
    // at 20 characters, while three words at 24 do not. Groups of digits don't count as words.
    const QList<Row> rows = {
        {"Bahnhofstraßenverkehrsamt!", false},  // 26 characters
        {"remarkable wonderful day", true},     // 3 words, 24 characters
        {"see you there friend", false},        // 4 words
        {"我们明天在火车站见面", false},         // 10 CJK characters, no blank
        {"我们明天见", true},                   // 5 CJK characters
        {"Bahnhofs", true},                     // 8 Latin letters
        {"12 34 56 78 90", true},               // no lettered word
        {"👨‍👩‍👧‍👦 ok", true},                       // a family is one character
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(WatchPipeline::isShort(QString::fromUtf8(row.text)), row.isShort);
    }
}

TEST_F(WatchWorthTest, AShortWordOnANativeRowIsNativeUnlessClearlyForeign) {
    const Segment line = show("we will meet at the station tomorrow morning", QRectF(10, 10, 300, 10));
    // The line ends at x 310 and this word starts at 315, a gap of 5 that still joins them; the
    // one at 340 below, 30 away, gets no row.
    const Segment word = show("Bahnhof", QRectF(315, 10, 50, 10));
    const QString row = "we will meet at the station tomorrow morning Bahnhof";
    EXPECT_EQ(WatchPipeline::rowText(word, pipeline->shown.values()), row);
    answer(row, "en", 0.95);
    answer("Bahnhof", "de", 0.8);
    EXPECT_FALSE(pipeline->worthCovering(word));
    // Drops the stored verdict so that the word is judged again. At 0.8 the English row outweighs
    // the German answer; at 0.95 the word counts as clearly foreign.
    pipeline->worth.clear();
    answer("Bahnhof", "de", 0.95);
    EXPECT_TRUE(pipeline->worthCovering(word));
    // A neighbour too far away leaves no row.
    EXPECT_EQ(WatchPipeline::rowText(segmentAt("Bahnhof", QRectF(340, 10, 50, 10)), {line}), std::nullopt);
}

TEST_F(WatchWorthTest, TheWindowLanguageJudgesShortTexts) {
    native = "en-GB";
    pipeline->windowLanguage = "en";
    const Segment hello = show("Hello", QRectF(0, 0, 40, 10));
    answer("Hello", "de", 0.5);
    // The window's "en" matches native "en-GB" despite the region, and overrides the recogniser's
    // weak German guess.
    EXPECT_FALSE(pipeline->worthCovering(hello));
    EXPECT_TRUE(WatchPipeline::shortIsNative("Hello", QString("en"), "en-GB"));
    // Without a window language, or for CJK, the text's own language.
    EXPECT_FALSE(WatchPipeline::shortIsNative("Hello", std::nullopt, "en-GB"));
    // CJK text ignores the English window: it is foreign to "en" but native to "zh-Hant", since
    // the script part of the tag is not compared.
    answer("你好", "zh-Hans", 0.9);
    EXPECT_FALSE(WatchPipeline::shortIsNative("你好", QString("en"), "en"));
    EXPECT_TRUE(WatchPipeline::shortIsNative("你好", QString("en"), "zh-Hant"));
}

TEST_F(WatchWorthTest, TheWindowLanguageNeedsSevenInTen) {
    pipeline->updateWindowLanguage();
    EXPECT_EQ(pipeline->windowLanguage, std::nullopt);
    show("Wo ist der Bahnhof bitte sehr", QRectF(0, 20, 200, 10));
    show("Ich komme morgen mit dem Zug an", QRectF(0, 0, 200, 10));
    show("ok", QRectF(0, 40, 20, 10));
    // Segments are joined from top to bottom, not in the order shown, and the short "ok" is left
    // out. The answer is set for this exact string, so any other order or separator would miss it.
    const QString joined = "Ich komme morgen mit dem Zug an\nWo ist der Bahnhof bitte sehr";
    answer(joined, "de", 0.7);
    pipeline->updateWindowLanguage();
    EXPECT_EQ(pipeline->windowLanguage, "de");
    // Just under the limit, the earlier "de" is cleared and not kept; 0.7 itself was enough.
    answer(joined, "de", 0.69);
    pipeline->updateWindowLanguage();
    EXPECT_EQ(pipeline->windowLanguage, std::nullopt);
}

TEST_F(WatchWorthTest, UnchangedIgnoresCaseBlanksAndPunctuation) {
    EXPECT_TRUE(WatchPipeline::unchanged("ok", "OK!"));
    // Nothing is left of either side once marks and blanks are dropped, so they count as equal.
    // Digits do stay, as the room numbers below show.
    EXPECT_TRUE(WatchPipeline::unchanged("...", "✓ ✓"));
    EXPECT_TRUE(WatchPipeline::unchanged("Grüße, Jörg", "grüße jörg"));
    EXPECT_FALSE(WatchPipeline::unchanged("ok", "no"));
    EXPECT_FALSE(WatchPipeline::unchanged("room 12", "room 13"));
}

TEST_F(WatchWorthTest, PlaceholdersMustComeBackOnceEach) {
    struct Row {
        const char* translation;
        bool kept;
    };
    // Order is free, but a lost, doubled or invented placeholder each fails the translation.
    for (const Row& row : {Row{"⟦2⟧ y ⟦1⟧", true}, Row{"⟦1⟧", false}, Row{"⟦1⟧ ⟦1⟧ ⟦2⟧", false},
                           Row{"⟦1⟧ ⟦2⟧ ⟦3⟧", false}}) {
        SCOPED_TRACE(row.translation);
        EXPECT_EQ(WatchPipeline::placeholdersKept("⟦1⟧ and ⟦2⟧", QString::fromUtf8(row.translation)), row.kept);
    }
    EXPECT_TRUE(WatchPipeline::placeholdersKept("plain", "llano"));
}

} // namespace
