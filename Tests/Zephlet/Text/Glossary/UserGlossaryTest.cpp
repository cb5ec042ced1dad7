#include "Zephlet/Text/Glossary/UserGlossary.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Text/TermGuard.h"

namespace {

using Range = UserGlossary::Range;

GlossaryEntry keep(const QString& source) {
    return {QUuid::createUuid(), source, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc()};
}

GlossaryEntry pair(const QString& source, const QString& target, const QString& language) {
    return {QUuid::createUuid(), source, target, language, QDateTime::currentDateTimeUtc()};
}

QStringList texts(const QString& text, const QList<Range>& ranges) {
    QStringList out;
    for (const Range& r : ranges)
        out.append(text.mid(r.location, r.length));
    return out;
}

QStringList sources(const QList<GlossaryMatch>& matches) {
    QStringList out;
    for (const auto& m : matches)
        out.append(m.source);
    return out;
}

} // namespace

TEST(UserGlossaryTest, LanguageKeys) {
    struct Case {
        QString id;
        QString key;
    };
    for (const Case& c : QList<Case>{{u"zh"_qs, u"zh-Hans"_qs},
                                     {u"zh-CN"_qs, u"zh-Hans"_qs},
                                     {u"zh_TW"_qs, u"zh-Hant"_qs},
                                     {u"zh-Hant"_qs, u"zh-Hant"_qs},
                                     {u"zh-HK"_qs, u"zh-Hant"_qs},
                                     {u"nb"_qs, u"no"_qs},
                                     {u"en-GB"_qs, u"en"_qs},
                                     {u"und"_qs, u"und"_qs},
                                     {QString(), QString()}})
        EXPECT_EQ(UserGlossary::languageKey(c.id), c.key) << c.id.toStdString();
}

TEST(UserGlossaryTest, CandidatesFollowTheTargetKey) {
    const GlossaryEntry hans = pair(u"apple"_qs, u"苹果"_qs, u"zh-Hans"_qs);
    const GlossaryEntry bare = {QUuid::createUuid(), u"pear"_qs, u"梨"_qs, std::nullopt, QDateTime()};
    const GlossaryEntry kept = keep(u"Zephlet"_qs);
    const UserGlossary g({hans, bare, kept});
    EXPECT_EQ(g.candidates(u"zh-CN"_qs), (QList<GlossaryEntry>{hans, kept}));
    EXPECT_EQ(g.candidates(u"zh-TW"_qs), QList<GlossaryEntry>{kept});
    EXPECT_EQ(g.sources(u"zh"_qs), (QStringList{u"apple"_qs, u"Zephlet"_qs}));
    EXPECT_EQ(g.keepsOnly().entries(), QList<GlossaryEntry>{kept});
    EXPECT_EQ(UserGlossary::active({hans, bare, kept}, 2).entries(), (QList<GlossaryEntry>{hans, bare}));
}

TEST(UserGlossaryTest, CleaningTerms) {
    EXPECT_EQ(UserGlossary::cleaned(u"  Zephlet \n"_qs), u"Zephlet"_qs);
    EXPECT_EQ(UserGlossary::cleaned(u"\u3000东京\u00A0"_qs), u"东京"_qs);
    EXPECT_EQ(UserGlossary::cleaned(QString(60, u'a')), QString(60, u'a'));
    for (const QString& bad : {QString(61, u'a'), QString(), u"   "_qs, u"a⟦1"_qs, u"b⟧"_qs, u"a\nb"_qs, u"a\u2028b"_qs,
                               u"a\u0007b"_qs, u"a\u200Bb"_qs})
        EXPECT_EQ(UserGlossary::cleaned(bad), std::nullopt) << bad.toStdString();
    // Sixty scalars outside the BMP are sixty, not 120.
    QString emoji;
    for (int i = 0; i < 60; ++i)
        emoji += u"😀"_qs;
    EXPECT_TRUE(UserGlossary::cleaned(emoji));
}

TEST(UserGlossaryTest, SavingEntries) {
    const GlossaryEntry a = keep(u"iPhone"_qs);
    const GlossaryEntry b = pair(u"apple"_qs, u"苹果"_qs, u"zh-Hans"_qs);
    const GlossaryEntry c = pair(u"apple"_qs, u"Apfel"_qs, u"de"_qs);
    const QList<GlossaryEntry> list = {a, b, c};

    // Same source ignoring case as a kept term: replaced in place.
    GlossaryEntry iphone = pair(u"IPHONE"_qs, u"苹果手机"_qs, u"zh-CN"_qs);
    EXPECT_EQ(UserGlossary::saving(iphone, list), (QList<GlossaryEntry>{iphone, b, c}));
    // Same source, same language key: replaces; other languages stay.
    GlossaryEntry apple = pair(u"Apple"_qs, u"苹果公司"_qs, u"zh"_qs);
    EXPECT_EQ(UserGlossary::saving(apple, list), (QList<GlossaryEntry>{a, apple, c}));
    // A kept term conflicts with every language: both go, it takes the first place.
    GlossaryEntry kept = keep(u"APPLE"_qs);
    EXPECT_EQ(UserGlossary::saving(kept, list), (QList<GlossaryEntry>{a, kept}));
    // Editing an entry keeps its place.
    GlossaryEntry edited = c;
    edited.target = u"Äpfel"_qs;
    EXPECT_EQ(UserGlossary::saving(edited, list), (QList<GlossaryEntry>{a, b, edited}));
    // New entries are appended until the list is full.
    const GlossaryEntry fresh = keep(u"new"_qs);
    EXPECT_EQ(UserGlossary::saving(fresh, list), (QList<GlossaryEntry>{a, b, c, fresh}));
    QList<GlossaryEntry> full;
    for (int i = 0; i < 200; ++i)
        full.append(keep(u"t"_qs + QString::number(i)));
    EXPECT_EQ(UserGlossary::saving(fresh, full), full);
    GlossaryEntry replacing = full[7];
    replacing.source = u"seven"_qs;
    EXPECT_EQ(UserGlossary::saving(replacing, full)[7], replacing);
}

TEST(UserGlossaryTest, StrictOccurrences) {
    struct Case {
        QString term;
        QString text;
        QStringList found;
    };
    const QList<Case> cases = {
        {u"API"_qs, u"APIs, RAPID API."_qs, {u"API"_qs, u"API"_qs}},
        {u"box"_qs, u"boxes and boxing"_qs, {u"box"_qs}},
        {u"box"_qs, u"box-office BOX_"_qs, {u"box"_qs, u"BOX"_qs}}, // "_" is no word character
        {u"东京"_qs, u"我在东京塔下"_qs, {u"东京"_qs}},
        {u"café"_qs, u"Cafés, CAFÉ, cafébar"_qs, {u"Café"_qs, u"CAFÉ"_qs}},
        // A combining accent after the term makes it part of a longer word.
        {u"cafe"_qs, u"cafe\u0301 cafe"_qs, {u"cafe"_qs}},
        {u"C++"_qs, u"C++ and C++x"_qs, {u"C++"_qs, u"C++"_qs}},
        {u"Über"_qs, u"über alles"_qs, {u"über"_qs}},
        {QString(), u"abc"_qs, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(c.text, UserGlossary::occurrences(c.term, c.text, false)), c.found)
            << c.term.toStdString() << " in " << c.text.toStdString();
    EXPECT_EQ(UserGlossary::occurrences(u"API"_qs, u"APIs, RAPID API."_qs, false), (QList<Range>{{0, 3}, {12, 3}}));
}

TEST(UserGlossaryTest, LooseOccurrences) {
    const QString text = u"email, e mail, E-Mail and e‐mail or e - mail; emails"_qs;
    EXPECT_EQ(texts(text, UserGlossary::occurrences(u"e-mail"_qs, text, true)),
              (QStringList{u"email"_qs, u"e mail"_qs, u"E-Mail"_qs, u"e - mail"_qs, u"email"_qs}));
    EXPECT_TRUE(UserGlossary::occurrences(u" - "_qs, text, true).isEmpty());
    // Broken surrogates in the term or the text are matched as they stand.
    QString broken = u"x y"_qs;
    broken.insert(1, QChar(0xD800));
    QString inText = u"see x-y there"_qs;
    inText.insert(5, QChar(0xD800));
    EXPECT_EQ(UserGlossary::occurrences(broken, inText, true), (QList<Range>{{4, 4}}));
    EXPECT_EQ(texts(u"a.b a-b"_qs, UserGlossary::occurrences(u"a.b"_qs, u"a.b a-b"_qs, true)), QStringList{u"a.b"_qs});
}

TEST(UserGlossaryTest, PlaceholderRanges) {
    EXPECT_EQ(UserGlossary::placeholderRanges(u"a ⟦1⟧ b ⟦ x ⟧ ⟦⟦2⟧"_qs), (QList<Range>{{2, 3}, {8, 5}, {15, 3}}));
    EXPECT_TRUE(UserGlossary::placeholderRanges(u"[1] 〚1〛"_qs).isEmpty());
}

TEST(UserGlossaryTest, HitsPreferLongerTermsAndSkipTakenRanges) {
    const UserGlossary g({keep(u"York"_qs), pair(u"New York"_qs, u"纽约"_qs, u"zh-Hans"_qs), keep(u"Bob"_qs)});
    const QString text = u"New York, York ⟦1⟧ and Bob at https://bob.io"_qs;
    const QList<Range> excluded = TermGuard::privacyRanges(text);
    const GlossaryHits hits = g.hits(text, u"zh-CN"_qs, excluded);
    EXPECT_EQ(sources(hits.pairs), QStringList{u"New York"_qs});
    EXPECT_EQ(sources(hits.keeps), (QStringList{u"York"_qs, u"Bob"_qs}));
    EXPECT_EQ(hits.pairs[0], (GlossaryMatch{{0, 8}, u"New York"_qs, u"纽约"_qs, false}));
    EXPECT_EQ(hits.keeps[1].target, u"Bob"_qs);
    EXPECT_TRUE(hits.overflow.isEmpty());
    EXPECT_EQ(g.hits(QString(), u"zh"_qs), GlossaryHits::none());
    EXPECT_EQ(UserGlossary({pair(u"a"_qs, u"b"_qs, u"fr"_qs)}).hits(u"a"_qs, u"de"_qs), GlossaryHits::none());
}

TEST(UserGlossaryTest, BudgetSendsTheRestToOverflow) {
    // Twenty-one kept terms: the twenty-first overflows.
    QList<GlossaryEntry> entries;
    QStringList words;
    for (int i = 0; i < 21; ++i) {
        words.append(u"w"_qs + QString(QChar(u'a' + i)).repeated(2));
        entries.append(keep(words.last()));
    }
    GlossaryHits hits = UserGlossary(entries).hits(words.join(u' '), u"en"_qs);
    EXPECT_EQ(hits.keeps.size(), 20);
    EXPECT_EQ(sources(hits.overflow), QStringList{words.last()});

    // Cost: the piece plus its target, in scalars, at most 600 in all; a
    // long entry overflows while a later short one still fits.
    const GlossaryEntry costly = pair(u"costly"_qs, QString(560, u't'), u"de"_qs); // 6 + 560
    const GlossaryEntry heavy = pair(u"heavy"_qs, QString(40, u't'), u"de"_qs);    // 5 + 40: over 600
    const GlossaryEntry light = pair(u"ok"_qs, u"gut"_qs, u"de"_qs);               // 2 + 3
    const GlossaryEntry longPiece = keep(QString(65, u'p'));                       // piece over 64
    hits = UserGlossary({costly, heavy, light, longPiece}).hits(u"costly heavy ok "_qs + QString(65, u'p'), u"de"_qs);
    EXPECT_EQ(sources(hits.pairs), (QStringList{u"costly"_qs, u"ok"_qs}));
    EXPECT_EQ(sources(hits.overflow), (QStringList{u"heavy"_qs, QString(65, u'p')}));
    // Overflowed ranges stay taken.
    EXPECT_EQ(hits.all().size(), 4);
}

TEST(UserGlossaryTest, FingerprintsAndTerms) {
    const GlossaryMatch a{{0, 3}, u"API"_qs, u"接口"_qs, false};
    const GlossaryMatch b{{5, 3}, u"Bob"_qs, u"Bob"_qs, true};
    const GlossaryMatch a2{{10, 3}, u"api"_qs, u"接口"_qs, false};
    const GlossaryHits one{{b}, {a, a2}, {}};
    const GlossaryHits swapped{{b}, {a2, a}, {}};
    EXPECT_EQ(one.fingerprint(), swapped.fingerprint());
    EXPECT_EQ(one.fingerprint(), u"api接口bob"_qs);
    GlossaryHits changed = one;
    changed.pairs[0].target = u"应用接口"_qs;
    EXPECT_NE(changed.fingerprint(), one.fingerprint());
    EXPECT_EQ(GlossaryHits::none().fingerprint(), QString());

    EXPECT_EQ(one.terms(), (QList<GlossaryPair>{{u"API"_qs, u"接口"_qs}, {u"Bob"_qs, u"Bob"_qs}}));
    const GlossaryHits other{{{{0, 3}, u"BOB"_qs, u"BOB"_qs, true}}, {{{4, 2}, u"ok"_qs, u"gut"_qs, false}}, {}};
    EXPECT_EQ(UserGlossary::terms({one, other}),
              (QList<GlossaryPair>{{u"API"_qs, u"接口"_qs}, {u"Bob"_qs, u"Bob"_qs}, {u"ok"_qs, u"gut"_qs}}));

    // A pair over the 600-scalar budget is skipped; shorter ones still go.
    const GlossaryHits heavy{{}, {{{0, 1}, u"h"_qs, QString(600, u't'), false}, {{2, 1}, u"s"_qs, u"t"_qs, false}}, {}};
    EXPECT_EQ(UserGlossary::terms({heavy}), (QList<GlossaryPair>{{u"s"_qs, u"t"_qs}}));
    // At most twenty pairs.
    GlossaryHits many;
    for (int i = 0; i < 25; ++i)
        many.pairs.append({{i, 1}, QString::number(i), u"x"_qs, false});
    EXPECT_EQ(UserGlossary::terms({many}).size(), 20);

    const GlossaryHits mixed{{b}, {a}, {{{20, 1}, u"k"_qs, u"k"_qs, true}, {{22, 1}, u"p"_qs, u"q"_qs, false}}};
    EXPECT_EQ(mixed.keepsOnly(), (GlossaryHits{{b}, {}, {{{20, 1}, u"k"_qs, u"k"_qs, true}}}));
    EXPECT_EQ(mixed.all().first(), a);
}

TEST(UserGlossaryTest, KeepRangesAndKeepsFingerprint) {
    const UserGlossary g({keep(u"Zephlet"_qs), pair(u"apple"_qs, u"苹果"_qs, u"zh"_qs), keep(u"bob"_qs)});
    EXPECT_EQ(g.keepRanges({u"Zephlet and apple"_qs, u"nothing"_qs, u"Bob!"_qs}, u"zh"_qs),
              (QList<QList<Range>>{{{0, 7}}, {}, {{0, 3}}}));
    EXPECT_TRUE(g.keepRanges({}, u"zh"_qs).isEmpty());
    EXPECT_TRUE(UserGlossary({pair(u"a"_qs, u"b"_qs, u"zh"_qs)}).keepRanges({u"a"_qs}, u"zh"_qs).isEmpty());
    EXPECT_EQ(g.keepsFingerprint(), u"bobzephlet"_qs);
    EXPECT_EQ(UserGlossary({keep(u"BOB"_qs), keep(u"zephlet"_qs)}).keepsFingerprint(), g.keepsFingerprint());
}

class UserGlossaryPrefsTest : public SimTest {};

TEST_F(UserGlossaryPrefsTest, ActiveTakesTheFirstEntriesOfTheStore) {
    Defaults store;
    Prefs prefs(store);
    const QList<GlossaryEntry> list = {keep(u"a"_qs), keep(u"b"_qs), keep(u"c"_qs)};
    prefs.setUserGlossary(list);
    EXPECT_EQ(UserGlossary::active(prefs, 2).entries(), list.mid(0, 2));
    EXPECT_EQ(UserGlossary::active(prefs).entries(), list);
}
