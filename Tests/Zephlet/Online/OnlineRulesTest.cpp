// The pure rules of online translation: the term shortcut, what a sentence
// sends, the cache key, timing and rest tables, notice texts, the FIFO cache
// and the shared result.
#include <gtest/gtest.h>

#include "Foundation/SharedResult.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/FifoCache.h"
#include "Zephlet/Online/OnlineTranslation.h"

namespace {

using Place = OnlineTranslation::Place;

// Without a target the entry means "keep this term". The random id keeps entries with the same
// source apart, such as the two for "apple" below.
GlossaryEntry entry(const QString& source, std::optional<QString> target = std::nullopt,
                    std::optional<QString> language = std::nullopt) {
    return GlossaryEntry{QUuid::createUuid(), source, std::move(target), std::move(language), QDateTime()};
}

// The shortcut answers from the glossary without a request. It works when the whole text, apart
// from outer whitespace, punctuation and letter case, is one term; anything longer gives no result
// and has to be translated normally.
TEST(OnlineRulesTest, TermShortcutMatchesWholeTermsOnly) {
    const UserGlossary glossary({
        entry(u"Zephlet"_qs),
        entry(u"苹果"_qs, u"apple"_qs, u"en"_qs),
        entry(u"apple"_qs, u"Apfel"_qs, u"de"_qs),
        entry(u"apple"_qs, u"苹果"_qs, u"zh-Hans"_qs),
    });
    struct Case {
        const char* name;
        QString text;
        QString to;
        std::optional<QString> expected;
    };
    // A fixed pair returns its target without the surrounding punctuation, so «apple» gives Apfel.
    // A kept term returns what was typed, cut only at the outer whitespace: " zephlet. " becomes
    // "zephlet.", with its lower case and full stop. For zh-CN the entry stored under zh-Hans is
    // found, because languages are compared by key and not by literal code.
    const Case cases[] = {
        {"pair for the target", u"  苹果\n"_qs, u"en"_qs, u"apple"_qs},
        {"other letter case", u"APPLE"_qs, u"de"_qs, u"Apfel"_qs},
        {"entry for another target is not a candidate", u"apple"_qs, u"fr"_qs, std::nullopt},
        {"the target's key decides", u"apple"_qs, u"zh-CN"_qs, u"苹果"_qs},
        {"only after punctuation is trimmed", u"苹果？！"_qs, u"en"_qs, u"apple"_qs},
        {"leading punctuation too", u"«apple»"_qs, u"de"_qs, u"Apfel"_qs},
        {"kept term gives the text as typed", u" zephlet. "_qs, u"fr"_qs, u"zephlet."_qs},
        {"a longer sentence is no term", u"apple pie"_qs, u"de"_qs, std::nullopt},
        {"blank text", u" \n "_qs, u"de"_qs, std::nullopt},
        {"punctuation only", u"?!"_qs, u"de"_qs, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnlineTranslation::termShortcut(c.text, glossary, c.to), c.expected) << c.name;
    EXPECT_EQ(OnlineTranslation::termShortcut(u"apple"_qs, UserGlossary::empty(), u"de"_qs), std::nullopt);
}

TEST(OnlineRulesTest, PreparedSentenceHidesPrivateTermsAndNormalisesChineseSlang) {
    // 拍下按钮 contains the slang word 拍下, so this entry shows whether a glossary term is spared when
    // slang is replaced.
    const UserGlossary glossary({entry(u"拍下按钮"_qs), entry(u"Zephlet"_qs), entry(u"发货"_qs, u"ship"_qs, u"en"_qs)});

    // Chinese: shop slang in plain words, the glossary's own terms spared.
    auto zh = OnlineTranslation::prepare(u"亲，拍下按钮在这里，拍下吧，今天发货"_qs, u"zh-Hans"_qs, u"en"_qs, glossary);
    // 亲 becomes 您好 and the free-standing 拍下 becomes 下单, while the 拍下 inside 拍下按钮 stays. Replacing
    // it there would break the term before the relay could keep it.
    EXPECT_EQ(zh.guard.masked(), u"您好，拍下按钮在这里，下单吧，今天发货"_qs);
    // The terms to send are those found in the text, so Zephlet is missing here. The kept term is
    // paired with itself.
    EXPECT_EQ(zh.hits.terms(), (QList<GlossaryPair>{{u"拍下按钮"_qs, u"拍下按钮"_qs}, {u"发货"_qs, u"ship"_qs}}));

    // Another source language keeps its text; only private terms are masked,
    // versions and code stay visible to the relay.
    auto en = OnlineTranslation::prepare(u"Mail bob@example.com about Zephlet v2.3 and foo_bar()"_qs, u"en"_qs,
                                         u"de"_qs, glossary);
    EXPECT_EQ(en.guard.masked(), u"Mail ⟦1⟧ about Zephlet v2.3 and foo_bar()"_qs);
    // Zephlet is a hit to keep but stays readable in the masked text; just the address is hidden.
    EXPECT_EQ(en.hits.keeps.size(), 1);
    // Restoring works on the relay's answer by placeholder, so the words around ⟦1⟧ may change
    // freely.
    EXPECT_EQ(en.guard.restore(u"Schreib ⟦1⟧ wegen Zephlet"_qs), u"Schreib bob@example.com wegen Zephlet"_qs);

    // A source without a language code is not Chinese.
    EXPECT_EQ(OnlineTranslation::prepare(u"亲"_qs, QString(), u"en"_qs, {}).guard.masked(), u"亲"_qs);
}

TEST(OnlineRulesTest, CacheKeyJoinsFiveParts) {
    const QString key = OnlineTranslation::cacheKey(u"en"_qs, u"de"_qs, Tone::business, u"fp"_qs, u"Hi"_qs);
    EXPECT_EQ(key, u"en\u0001de\u0001business\u0001fp\u0001Hi"_qs);
    EXPECT_NE(key, OnlineTranslation::cacheKey(u"en"_qs, u"de"_qs, Tone::chat, u"fp"_qs, u"Hi"_qs));
    // The key of a back-translation has three parts, with neither tone nor glossary: those do not
    // separate its cache entries.
    EXPECT_EQ(OnlineTranslation::backKey(u"de"_qs, u"en"_qs, u"Hallo"_qs), u"de\u0001en\u0001Hallo"_qs);
}

// The two numbers are the seconds until a second attempt starts and the seconds until the request
// gives up. In the case names, e grows by one per 120 Latin letters: 600 / 120 = 5, 360 / 120 = 3,
// 480 / 120 = 4.
TEST(OnlineRulesTest, HedgeTimingByKindAndLength) {
    const auto request = [](QString text, bool back, bool screen) {
        OnlineRequest r;
        r.texts.append(std::move(text));
        r.to = u"en"_qs;
        r.isBack = back;
        r.isScreen = screen;
        return r;
    };
    using T = OnlineTranslation::HedgeTiming;
    struct Case {
        const char* name;
        OnlineRequest request;
        T expected;
    };
    // Screen requests ignore length, and the screen flag wins over the back flag. When both
    // numbers are equal, as in {9, 9}, the hedge would start no earlier than the deadline, so
    // there is none by time.
    const Case cases[] = {
        {"screen", request(QString(5000, u'a'), false, true), T{6, 12}},
        {"screen and back is screen", request(u"a"_qs, true, true), T{6, 12}},
        {"short bar", request(u"hello"_qs, false, false), T{2.5, 6}},
        {"bar of 600 Latin (e 5)", request(QString(600, u'a'), false, false), T{7.5, 16}},
        {"bar past the cap", request(QString(1000, QChar(0x4E2D)), false, false), T{15, 30}},
        {"short back", request(u"hello"_qs, true, false), T{2, 3}},
        {"back of 360 Latin (e 3) just fits", request(QString(360, u'a'), true, false), T{5, 9}},
        {"back of 480 Latin (e 4): no timed hedge", request(QString(480, u'a'), true, false), T{9, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnlineTranslation::defaultHedgeTiming(c.request), c.expected) << c.name;
}

// Quota and key failures rest both places for half an hour; slowness and overload rest one place
// for a minute; the remaining four rest nothing. A new failure value needs a row here and in the
// notice table below.
TEST(OnlineRulesTest, RestTableAndErrorMapping) {
    using F = OnlineFailure;
    for (F f : {F::serviceQuota, F::auth, F::dailyLimit, F::monthLimit}) {
        EXPECT_EQ(OnlineTranslation::restSeconds(f), 1800);
        EXPECT_TRUE(OnlineTranslation::restsBothPlaces(f));
    }
    for (F f : {F::timeout, F::busy}) {
        EXPECT_EQ(OnlineTranslation::restSeconds(f), 60);
        EXPECT_FALSE(OnlineTranslation::restsBothPlaces(f));
    }
    for (F f : {F::offline, F::tooLong, F::badOutput, F::other})
        EXPECT_EQ(OnlineTranslation::restSeconds(f), std::nullopt);

    EXPECT_EQ(OnlineTranslation::failure(std::make_exception_ptr(OnlineError(F::busy))), F::busy);
    EXPECT_EQ(OnlineTranslation::failure(std::make_exception_ptr(std::runtime_error("x"))), F::other);
    // A null exception pointer must not be rethrown, so it needs an answer of its own.
    EXPECT_EQ(OnlineTranslation::failure(nullptr), F::other);
}

TEST(OnlineRulesTest, NoticeTextsPerFailureAndPlace) {
    // The interface language is set through static calls and so outlives the test. Each change of
    // code here is followed by a reset of the localized texts.
    UILanguage::setInterfaceCode(u"zh-Hans"_qs);
    L10n::reset();
    using F = OnlineFailure;
    struct Case {
        F failure;
        Place place;
        QString text;
    };
    // The place matters for tooLong, whose notices name the limits of 1000 characters for a
    // sentence and 3000 for a batch. If a limit changes, these texts must change with it.
    const Case cases[] = {
        {F::offline, Place::screen, u"没网，先用本机翻译"_qs},
        {F::timeout, Place::inputBar, u"联网翻译太慢，先用本机翻译"_qs},
        {F::serviceQuota, Place::inputBar, u"联网翻译服务的额度用完了，先用本机翻译"_qs},
        {F::busy, Place::screen, u"联网翻译服务忙，先用本机翻译"_qs},
        {F::auth, Place::inputBar, u"联网翻译没设好（密钥不对），先用本机翻译"_qs},
        {F::dailyLimit, Place::inputBar, u"今天的联网翻译字数用完了，明天恢复；先用本机翻译"_qs},
        {F::monthLimit, Place::screen, u"本月的联网翻译额度用完了，今天的也用完了；先用本机翻译"_qs},
        {F::tooLong, Place::inputBar, u"这句超过 1000 字，整句用本机翻译"_qs},
        {F::tooLong, Place::screen, u"超过 3000 字的部分用本机翻译"_qs},
        {F::badOutput, Place::inputBar, u"联网翻译出错，先用本机翻译"_qs},
        {F::other, Place::screen, u"联网翻译出错，先用本机翻译"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnlineTranslation::message(c.failure, c.place), c.text)
            << OnlineFailures::name(c.failure).toStdString();

    // The English table carries the same numbers.
    UILanguage::setInterfaceCode(u"en"_qs);
    L10n::reset();
    EXPECT_TRUE(OnlineTranslation::message(F::tooLong, Place::inputBar).contains(u"1000"_qs));
    EXPECT_TRUE(OnlineTranslation::message(F::tooLong, Place::screen).contains(u"3000"_qs));
    // The Chinese word must be gone, which shows that the switch of language took effect.
    EXPECT_FALSE(OnlineTranslation::message(F::busy, Place::screen).contains(u"联网"_qs));
    // Undoes the language choice for tests that run later in the same process. The checks above
    // use EXPECT, so a failing one still reaches this point.
    UILanguage::setInterfaceCode(QString());
    L10n::reset();
}

TEST(OnlineRulesTest, FifoCacheForgetsTheFirstInserted) {
    FifoCache<int> cache(3);
    cache.insert(u"a"_qs, 1);
    cache.insert(u"b"_qs, 2);
    cache.insert(u"c"_qs, 3);
    // If a hit did refresh "a", the next insert would drop "b" instead.
    ASSERT_NE(cache.find(u"a"_qs), nullptr); // a hit does not refresh "a"
    cache.insert(u"d"_qs, 4);
    EXPECT_EQ(cache.find(u"a"_qs), nullptr);
    EXPECT_EQ(cache.size(), 3);
    // The replaced entry keeps its old position, so "b" stays first in the order and would be the
    // next to go.
    cache.insert(u"b"_qs, 20); // replaced in place, nothing evicted
    EXPECT_EQ(*cache.find(u"b"_qs), 20);
    EXPECT_EQ(cache.order(), (QList<QString>{u"b"_qs, u"c"_qs, u"d"_qs}));
}

TEST(OnlineRulesTest, SharedResultWakesEveryWaiterOnce) {
    SharedResult<int> shared;
    QList<int> woken;
    // The shared result is taken by value, and the waiters still wake, so copies refer to one
    // state. The list comes in as a pointer parameter and not as a capture, because parameters
    // live in the coroutine frame while the lambda object may be gone by the time it resumes.
    auto wait = [](SharedResult<int> s, QList<int>* out) -> Task<void> { out->append(co_await s); };
    detach(wait(shared, &woken));
    detach(wait(shared, &woken));
    EXPECT_TRUE(woken.isEmpty());
    // Wakes both waiters before it returns; the check below runs without an event loop in between.
    shared.set(7);
    shared.set(8); // ignored
    EXPECT_EQ(woken, (QList<int>{7, 7}));
    detach(wait(shared, &woken)); // already there: no wait
    EXPECT_EQ(woken, (QList<int>{7, 7, 7}));
}

} // namespace
