/*
 * Follows text through a guard: construction finds the terms, masked() shows them as numbered
 * tokens, and restore() takes the translation of that text and puts the originals back. restore()
 * gives nothing when the tokens in the translation do not match the slots one for one. Rewrites
 * take another path: their replacement stands in the masked text as ordinary words, and some must
 * still be found in the translation. A trailing fragment is cut off before masking and added again
 * at the end. A source whose own text clashes with the tokens makes the guard unprotectable, and
 * text then passes through unchanged.
 */
#include "Zephlet/Text/TermGuard.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Style = TermGuard::PlaceholderStyle;
using Scope = TermGuard::Scope;
using Lang = TermGuard::Lang;

// With caller left false, token-like text in the source is a clash; with true it is read as the
// caller's own placeholders.
TermGuard guard(const QString& source, const QString& from = u"en"_qs, const QString& to = u"zh-Hans"_qs,
                Style style = Style::whiteSquare, Scope scope = Scope::full, bool caller = false,
                const QList<TermGuard::Range>& keeping = {}, const TermGuard::Rewriting& rewriting = {}) {
    return TermGuard(source, from, to, style, scope, caller, keeping, rewriting);
}

QStringList originals(const TermGuard& g) {
    QStringList out;
    for (const auto& s : g.slots())
        out.append(s.original);
    return out;
}

} // namespace

TEST(TermGuardTest, StylesNamesAndTokens) {
    // Both lists follow the order of allStyles(), since the loop pairs them by index. A new style
    // needs an entry in each list at the same place.
    const QStringList names = {u"whiteSquare"_qs, u"doubleSquare"_qs, u"brace"_qs,  u"doubleBrace"_qs,
                               u"underscore"_qs,  u"zxq"_qs,          u"xmlTag"_qs, u"square"_qs};
    const QStringList tokens = {u"⟦12⟧"_qs,    u"[[12]]"_qs, u"{12}"_qs,   u"{{12}}"_qs,
                                u"__T12__"_qs, u"ZXQ12"_qs,  u"<x12/>"_qs, u"[12]"_qs};
    // An assertion that ends the test, because the loop below indexes eight styles without a
    // further check.
    ASSERT_EQ(TermGuard::allStyles().size(), 8);
    for (qsizetype i = 0; i < 8; ++i) {
        const Style s = TermGuard::allStyles()[i];
        EXPECT_EQ(TermGuard::rawValue(s), names[i]);
        EXPECT_EQ(TermGuard::placeholderStyle(names[i]), s);
        EXPECT_EQ(TermGuard::token(s, 12), tokens[i]);
        // Every token is found again by its own tolerant expression.
        EXPECT_TRUE(TermGuard::regex(TermGuard::body(s, TermGuard::indexPattern(12))).match(tokens[i]).hasMatch());
        EXPECT_FALSE(TermGuard::regex(TermGuard::body(s, TermGuard::indexPattern(1))).match(tokens[i]).hasMatch())
            << "slot 1 must not match inside 12";
    }
    // Style names are matched with their exact case.
    EXPECT_EQ(TermGuard::placeholderStyle(u"WhiteSquare"_qs), std::nullopt);
}

TEST(TermGuardTest, TranslatorVariantsOfEachStyleRestore) {
    struct Case {
        Style style;
        QStringList variants; // how a translator may write slot 1
    };
    const QList<Case> cases = {
        {Style::whiteSquare, {u"⟦1⟧"_qs, u"〚 1 〛"_qs, u"⟦1 〛"_qs, u"⟦\u30001⟧"_qs}},
        {Style::doubleSquare, {u"[[1]]"_qs, u"【【1】】"_qs, u"[ [ 1 ] ]"_qs, u"［［1］］"_qs}},
        {Style::brace, {u"{1}"_qs, u"｛1｝"_qs, u"{ 1 }"_qs}},
        {Style::doubleBrace, {u"{{1}}"_qs, u"｛｛1｝｝"_qs, u"{ {1} }"_qs}},
        {Style::underscore, {u"__T1__"_qs, u"_t1_"_qs, u"__ T 1 __"_qs}},
        {Style::zxq, {u"ZXQ1"_qs, u"zxq 1"_qs, u"Zxq1"_qs}},
        {Style::xmlTag, {u"<x1/>"_qs, u"< x1 >"_qs, u"<x 1 / >"_qs}},
        {Style::square, {u"[1]"_qs, u"【1】"_qs, u"［ 1 ］"_qs}},
    };
    for (const Case& c : cases) {
        const TermGuard g = guard(u"Open https://a.io/x, thanks"_qs, u"en"_qs, u"zh-Hans"_qs, c.style);
        ASSERT_EQ(g.slots().size(), 1);
        // The comma after the URL is not part of the term, so it stays in the text for the
        // translator.
        EXPECT_EQ(g.masked(), u"Open "_qs + TermGuard::token(c.style, 1) + u", thanks"_qs);
        for (const QString& v : c.variants)
            EXPECT_EQ(g.restore(u"打开"_qs + v + u"，谢谢"_qs), u"打开https://a.io/x，谢谢"_qs)
                << TermGuard::rawValue(c.style).toStdString() << " " << v.toStdString();
    }
}

TEST(TermGuardTest, LanguageClasses) {
    struct Case {
        QString language;
        std::optional<QString> sample;
        Lang lang;
    };
    // A real language code decides alone, so "fr" with a Chinese sample is still other. The codes
    // und, mul and zxx and an empty code leave it to the sample. No sample at all gives other,
    // whereas an empty sample gives English. Kana or Hangul decide for Japanese or Korean even
    // beside Latin letters. For the Han rule, six Latin letters ask for two Han characters: one
    // gives English, two give Chinese.
    const QList<Case> cases = {
        {u"zh-Hant-TW"_qs, std::nullopt, Lang::chinese},
        {u"en_GB"_qs, std::nullopt, Lang::english},
        {u"ja"_qs, std::nullopt, Lang::japaneseOrKorean},
        {u"ko-KR"_qs, u"hello"_qs, Lang::japaneseOrKorean},
        {u"fr"_qs, u"中文"_qs, Lang::other},
        {u"und"_qs, std::nullopt, Lang::other},
        {u"und"_qs, QString(), Lang::english},
        {QString(), u"こんにちは world"_qs, Lang::japaneseOrKorean},
        {u"mul"_qs, u"안녕하세요"_qs, Lang::japaneseOrKorean},
        {u"zxx"_qs, u"中文 abc"_qs, Lang::chinese},
        // Han against a third of the Latin letters.
        {u"und"_qs, u"中 abcdef"_qs, Lang::english},
        {u"und"_qs, u"中文 abcdef"_qs, Lang::chinese},
        {u"und"_qs, u"Привет"_qs, Lang::english},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TermGuard::langOf(c.language, c.sample), c.lang) << c.language.toStdString();
}

TEST(TermGuardTest, EmptyAndPlainSources) {
    const TermGuard empty = guard(QString());
    EXPECT_EQ(empty.masked(), QString());
    EXPECT_TRUE(empty.slots().isEmpty());
    EXPECT_FALSE(empty.tail());
    // With no slots to account for, a translation is returned as it came.
    EXPECT_EQ(empty.restore(u"anything"_qs), u"anything"_qs);

    const TermGuard plain = guard(u"just words"_qs);
    EXPECT_EQ(plain.masked(), u"just words"_qs);
    EXPECT_EQ(plain.plainHead(), u"just words"_qs);
    EXPECT_FALSE(plain.unprotectable());
}

TEST(TermGuardTest, UnprotectableSources) {
    // The second source shows that the tolerant forms clash too, not just the exact token.
    // Although the first also holds a URL, nothing in it is masked: a token for the URL could not
    // be told from the one already there.
    for (const QString& source : {u"see ⟦1⟧ and https://a.io"_qs, u"see 〚 1 〛"_qs}) {
        const TermGuard g = guard(source);
        EXPECT_TRUE(g.unprotectable());
        EXPECT_EQ(g.masked(), source);
        EXPECT_EQ(g.plainHead(), source);
        EXPECT_TRUE(g.slots().isEmpty());
        EXPECT_EQ(g.restore(u"随便"_qs), u"随便"_qs);
    }
    // Caller placeholders must be numbered 1…n, each once.
    for (const QString& source : {u"a ⟦2⟧ b"_qs, u"a ⟦1⟧ b ⟦1⟧"_qs, u"a ⟦1⟧ b ⟦3⟧"_qs})
        EXPECT_TRUE(guard(source, u"en"_qs, u"zh"_qs, Style::whiteSquare, Scope::full, true).unprotectable())
            << source.toStdString();
    // A found term that runs into a token.
    EXPECT_TRUE(
        guard(u"x https://a.io/⟦1⟧ y"_qs, u"en"_qs, u"zh"_qs, Style::whiteSquare, Scope::full, true).unprotectable());
}

TEST(TermGuardTest, CallerPlaceholdersComeFirst) {
    // The caller holds numbers 1 and 2, so the URL gets 3. Numbering found terms from 1 would give
    // two slots the same token.
    const TermGuard g =
        guard(u"a ⟦1⟧ b 〚2〛 c https://a.io end"_qs, u"en"_qs, u"zh"_qs, Style::whiteSquare, Scope::full, true);
    ASSERT_EQ(g.slots().size(), 3);
    // A caller slot has its own token as its original, so restoring it leaves a placeholder for
    // the caller to fill in.
    EXPECT_EQ(g.slots()[0], (TermGuard::Slot{1, u"⟦1⟧"_qs, u"⟦1⟧"_qs}));
    EXPECT_EQ(g.slots()[1], (TermGuard::Slot{2, u"⟦2⟧"_qs, u"⟦2⟧"_qs}));
    EXPECT_EQ(g.slots()[2], (TermGuard::Slot{3, u"⟦3⟧"_qs, u"https://a.io"_qs}));
    // The caller's tokens stay as written; restoring writes the canonical one.
    EXPECT_EQ(g.masked(), u"a ⟦1⟧ b 〚2〛 c ⟦3⟧ end"_qs);
    EXPECT_EQ(g.restore(u"甲⟦1⟧乙⟦2⟧丙〚 3 〛完"_qs), u"甲⟦1⟧乙⟦2⟧丙https://a.io完"_qs);
}

TEST(TermGuardTest, RestoreRefusesLostDoubledOrInventedPlaceholders) {
    // Slots 1 and 2 are the caller's placeholders, and the version number becomes slot 3.
    const TermGuard g = guard(u"x ⟦1⟧ y ⟦2⟧ z v1.2.3 w"_qs, u"en"_qs, u"zh"_qs, Style::whiteSquare, Scope::full, true);
    ASSERT_EQ(g.slots().size(), 3);
    EXPECT_EQ(g.restore(u"〚 3 〛 ⟦2⟧ ⟦1⟧"_qs), u"v1.2.3 ⟦2⟧ ⟦1⟧"_qs); // reordered is fine
    // Each entry breaks the one-for-one match or leaves a piece of a token behind. Refusing the
    // whole text keeps such pieces from reaching the reader.
    const QStringList refused = {
        u"⟦1⟧ ⟦2⟧"_qs,                        // lost
        u"⟦1⟧ ⟦2⟧ ⟦3⟧ ⟦3⟧"_qs,                // doubled
        u"⟦1⟧ ⟦2⟧ ⟦3⟧ ⟦9⟧"_qs,                // invented
        u"⟦1⟧ ⟦2⟧ ⟦4⟧"_qs,                    // renumbered
        u"⟦1⟧ ⟦2⟧ ⟦99999999999999999999⟧"_qs, // out of range
        u"⟦1⟧ ⟦2⟧ ⟦⟦3⟧⟧"_qs,                  // nested
        u"⟦1⟧ ⟦2⟦3⟧⟧"_qs,                     // nested inside another
        u"⟦1⟧ ⟦2⟧ ⟦3⟧ ⟦"_qs,                  // broken bracket left over
        u"⟦1⟧ ⟦2⟧ ⟦3"_qs,                     // unclosed
        u"⟦1⟧ ⟦2⟧ ⟦⟧ ⟦3⟧"_qs,                 // empty token
        u"⟦1⟧ ⟦2⟧ ⟦3⟧ 3⟧"_qs,                 // stray half token
    };
    for (const QString& t : refused)
        EXPECT_EQ(g.restore(t), std::nullopt) << t.toStdString();
}

TEST(TermGuardTest, RestoreNeverPutsOneSlotBackTwice) {
    // With lax brackets two tokens can share characters; such output is
    // refused rather than restored over itself.
    const TermGuard g = guard(u"see https://a.io and https://b.io ok"_qs, u"en"_qs, u"zh"_qs, Style::underscore);
    ASSERT_EQ(g.slots().size(), 2);
    EXPECT_EQ(g.restore(u"__T1__ __T2__"_qs), u"https://a.io https://b.io"_qs);
    // In _T1_T2_ the underscore in the middle could close the first token or open the second, so
    // both would claim it.
    for (const QString& t : {u"_T1_T2_"_qs, u"__T1_T2__"_qs, u"_T2_T1_"_qs})
        EXPECT_EQ(g.restore(t), std::nullopt) << t.toStdString();
}

TEST(TermGuardTest, BracketsTheSourceAlreadyHadStay) {
    const TermGuard g = guard(u"see [https://a.io] ok"_qs, u"en"_qs, u"zh"_qs, Style::square);
    ASSERT_EQ(g.slots().size(), 1);
    // The outer brackets come from the source and the inner ones from the token. A translation may
    // therefore keep both pairs or drop the outer one, and both restore below.
    EXPECT_EQ(g.masked(), u"see [[1]] ok"_qs);
    EXPECT_EQ(g.restore(u"看 [[1]] 好"_qs), u"看 [https://a.io] 好"_qs);
    EXPECT_EQ(g.restore(u"看 [1] 好"_qs), u"看 https://a.io 好"_qs);
}

TEST(TermGuardTest, SpacingAroundRestoredTerms) {
    const TermGuard en = guard(u"我用iOS开发"_qs, u"zh"_qs, u"en"_qs);
    ASSERT_EQ(originals(en), QStringList{u"iOS"_qs});
    // For an English target a blank goes between a restored term and a letter beside it, but not
    // next to a bracket. Chinese and Japanese targets get none, as the loop below shows.
    EXPECT_EQ(en.restore(u"see⟦1⟧now"_qs), u"see iOS now"_qs);
    EXPECT_EQ(en.restore(u"(⟦1⟧)"_qs), u"(iOS)"_qs);
    for (const QString& target : {u"zh-Hans"_qs, u"ja"_qs})
        EXPECT_EQ(guard(u"I use iOS daily"_qs, u"en"_qs, target).restore(u"see⟦1⟧now"_qs), u"seeiOSnow"_qs);
    // Adjacent tokens: spacing sees the second original already in place.
    const TermGuard two = guard(u"use iOS and macOS please"_qs, u"en"_qs, u"fr"_qs);
    // One blank separates the two terms, not one from each side.
    EXPECT_EQ(two.restore(u"a⟦1⟧⟦2⟧b"_qs), u"a iOS macOS b"_qs);
}

TEST(TermGuardTest, MustAppearRewrites) {
    TermGuard::Rewriting rewriting{{{0, 2}, u"free shipping"_qs}};
    const TermGuard g = guard(u"包邮吗"_qs, u"zh"_qs, u"en"_qs, Style::whiteSquare, Scope::full, false, {}, rewriting);
    // The built-in glossary has 包邮 as well, but the caller's rewrite already covers those
    // characters, so just one is recorded.
    ASSERT_EQ(g.rewrites().size(), 1);
    EXPECT_TRUE(g.rewrites()[0].mustAppear);
    // Case and hyphens do not matter, but the words must stand together in order. "Is shipping
    // free?" has both words and is still refused below.
    for (const QString& ok : {u"Is shipping free? FREE SHIPPING"_qs, u"free-shipping?"_qs, u"Free Shipping?"_qs})
        EXPECT_TRUE(g.restore(ok)) << ok.toStdString();
    EXPECT_FALSE(g.restore(u"Is shipping free?"_qs));
    EXPECT_TRUE(TermGuard::containsLoosely(u"a Free-Ship ping"_qs, u"free shipping"_qs));
}

TEST(TermGuardTest, RewriteSpacingBetweenHanCharacters) {
    const TermGuard g = guard(u"亲，这个包邮吗"_qs, u"zh-Hans"_qs, u"en"_qs);
    // The blanks around "free shipping" part it from the Han characters on both sides. The
    // replacement 您好 is Chinese itself and gets none.
    EXPECT_EQ(g.masked(), u"您好，这个 free shipping 吗"_qs);
    ASSERT_EQ(g.rewrites().size(), 2);
    EXPECT_EQ(g.rewrites()[0], (TermGuard::Rewrite{u"亲"_qs, u"您好"_qs, false}));
    // The last member marks the trade term as required in the translation, while the greeting
    // above may be put in other words.
    EXPECT_EQ(g.rewrites()[1], (TermGuard::Rewrite{u"包邮"_qs, u"free shipping"_qs, true}));
    // Punctuation next to the term takes no space.
    EXPECT_EQ(guard(u"包邮，好"_qs, u"zh"_qs, u"en"_qs).masked(), u"free shipping，好"_qs);
    // Only the privacy terms online: no rewrites at all.
    EXPECT_EQ(guard(u"亲，这个包邮吗"_qs, u"zh"_qs, u"en"_qs, Style::whiteSquare, Scope::privacy).masked(),
              u"亲，这个包邮吗"_qs);
}

TEST(TermGuardTest, TailIsKeptOutOfTranslation) {
    // The tail begins with the blank before the handle, so head and tail joined give the source
    // again.
    const TermGuard g = guard(u"Thanks a lot! @bob"_qs, u"en"_qs, u"de"_qs);
    EXPECT_EQ(g.tail(), u" @bob"_qs);
    EXPECT_EQ(g.plainHead(), u"Thanks a lot!"_qs);
    EXPECT_EQ(g.masked(), u"Thanks a lot!"_qs);
    // A term in the tail needs no token, because the translator does not see it.
    EXPECT_TRUE(g.slots().isEmpty());
    // The blanks at the end of the translation are removed first; otherwise they would add up with
    // the blank that opens the tail.
    EXPECT_EQ(g.restore(u"Vielen Dank!  \t"_qs), u"Vielen Dank! @bob"_qs);

    const TermGuard zh = guard(u"Thanks a lot!\n@bob"_qs, u"en"_qs, u"zh"_qs);
    // The tail brings its own line break, so the handle stays on a line of its own.
    EXPECT_EQ(zh.restore(u"非常感谢！ "_qs), u"非常感谢！\n@bob"_qs);
    EXPECT_EQ(guard(u"Thanks a lot! @bob"_qs, u"en"_qs, u"zh"_qs).restore(u"非常感谢！ "_qs), u"非常感谢！ @bob"_qs);
    // The tail's own leading space counts: no second one is added.
    EXPECT_EQ(g.appendTail(u"Danke!"_qs), u"Danke! @bob"_qs);
    // The privacy scope never cuts a tail.
    EXPECT_FALSE(guard(u"Thanks a lot! @bob"_qs, u"en"_qs, u"de"_qs, Style::whiteSquare, Scope::privacy).tail());
}

TEST(TermGuardTest, TailSpacingTouchesOnlyTheVeryEnd) {
    const TermGuard g = guard(u"Here is the plan.\nhttps://a.io/plan"_qs, u"en"_qs, u"fr"_qs);
    ASSERT_EQ(g.tail(), u"\nhttps://a.io/plan"_qs);
    // Trailing spaces of inner lines and blank lines survive; only the end
    // of the whole text is trimmed.
    EXPECT_EQ(g.withTail(u"Voici  \n\n le plan.  \n \n"_qs), u"Voici  \n\n le plan.\nhttps://a.io/plan"_qs);
    // The line separator and the ideographic space count as white space at the end, just like
    // ordinary blanks.
    EXPECT_EQ(g.withTail(u"Ligne\u2028 \u3000"_qs), u"Ligne\nhttps://a.io/plan"_qs);
}

TEST(TermGuardTest, CallerPlaceholderInTheTailIsNotRequired) {
    const TermGuard g =
        guard(u"Look at this ⟦1⟧ here. ⟦2⟧"_qs, u"en"_qs, u"zh"_qs, Style::whiteSquare, Scope::full, true);
    EXPECT_EQ(g.tail(), u" ⟦2⟧"_qs);
    // The second placeholder sits in the tail and has no slot. The translation below lacks it and
    // is still accepted, and the tail supplies it as written.
    ASSERT_EQ(g.slots().size(), 1);
    EXPECT_EQ(g.slots()[0].index, 1);
    EXPECT_EQ(g.masked(), u"Look at this ⟦1⟧ here."_qs);
    EXPECT_EQ(g.restore(u"看这个⟦1⟧。"_qs), u"看这个⟦1⟧。 ⟦2⟧"_qs);
}

TEST(TermGuardTest, KeptSpanReachingIntoTheTailIsLeftAlone) {
    // The caller's keep range ends in the blanks before the trailing handle:
    // the head is cut inside it, so it can be neither masked nor repeated.
    const QString source = u"Thanks. Bob \n@bob"_qs;
    // The keep covers 8 to 13, that is "Bob", the blank and the line break, while the head ends at
    // 11. A token for the whole range would put the blanks back a second time.
    const TermGuard g = guard(source, u"en"_qs, u"fr"_qs, Style::whiteSquare, Scope::full, false, {{8, 5}});
    EXPECT_EQ(g.tail(), u" \n@bob"_qs);
    EXPECT_EQ(g.masked(), u"Thanks. Bob"_qs);
    EXPECT_TRUE(g.slots().isEmpty());
    EXPECT_EQ(g.restore(u"Merci. Bob"_qs), u"Merci. Bob \n@bob"_qs);
}

TEST(TermGuardTest, BrokenSurrogatesInATranslation) {
    const TermGuard g = guard(u"open https://a.io/x now"_qs, u"en"_qs, u"zh"_qs);
    QString t = u"打开⟦1⟧现在"_qs;
    t.append(QChar(0xDC00));
    const auto restored = g.restore(t);
    // The result is dereferenced next, so an empty one must end the test here.
    ASSERT_TRUE(restored);
    // Just the start is compared, which leaves open what becomes of the stray unit at the end.
    EXPECT_TRUE(restored->startsWith(u"打开https://a.io/x现在"_qs));
}

TEST(TermGuardTest, GuardsFromManyThreadsAgree) {
    // The expression cache, the language facts and the character iterators
    // are shared or per thread; guards built at once must all agree.
    const QString source = u"亲，@lisa 说 https://a.io/x 的大货打八折，见 docs/spec.md 和 getUser()。"_qs;
    // Built before the threads start and only read afterwards, so they can share it without a
    // lock.
    const TermGuard reference(source, u"zh-Hans"_qs, u"en"_qs);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Repeated construction makes it likelier that the four threads overlap in the shared
            // parts.
            for (int i = 0; i < 100; ++i) {
                const TermGuard g(source, u"zh-Hans"_qs, u"en"_qs);
                if (g.masked() != reference.masked() || g.slots() != reference.slots() ||
                    g.restore(g.masked()) != reference.restore(reference.masked()))
                    ++mismatches;
            }
        });
    // The threads hold references to the source, the reference guard and the counter, so they must
    // end before the counter is read and before these go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The four slots are the handle, the URL, the path and the function call; the greeting, the
    // trade term and the discount are rewrites and take no slot.
    EXPECT_EQ(reference.slots().size(), 4);
}
