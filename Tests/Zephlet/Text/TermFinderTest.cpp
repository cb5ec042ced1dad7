/*
 * Runs the term finder on short texts and checks which spans it keeps or rewrites for a given
 * language pair and scope. Results are turned into strings and compared as ordered lists, so a
 * missing span, an extra one or a wrong edge fails alike. Where candidates overlap, the rule that
 * claimed the text first wins, and later ones are refused whole. The later tests use the spans
 * found to cut a trailing fragment off a text and to list the privacy ranges. Ranges are a
 * location and a length in UTF-16 units.
 */
#include "Zephlet/Text/TermFinder.h"

#include <gtest/gtest.h>

namespace {

using Lang = TermGuard::Lang;
using Scope = TermGuard::Scope;
using Range = TermGuard::Range;

// The spans as "text" for keeps and "text>replacement" ("!" when the
// replacement must appear) for rewrites, in order.
QStringList describe(const QString& text, const QList<TermGuard::Found>& found) {
    QStringList out;
    for (const auto& f : found) {
        QString s = text.mid(f.range.location, f.range.length);
        // A required rewrite of "ship" thus reads "ship>免邮!", which lets one string check the
        // span, the replacement and the flag.
        if (f.kind.isRewrite) s += u">"_qs + f.kind.replacement + (f.kind.mustAppear ? u"!"_qs : QString());
        out.append(s);
    }
    return out;
}

// The defaults give English to Chinese in the full scope, the pair for which the address rules are
// on as well.
QStringList find(const QString& text, Lang src = Lang::english, Lang tgt = Lang::chinese, Scope scope = Scope::full,
                 const QList<Range>& keeps = {}, const TermGuard::Rewriting& rewrites = {}) {
    return describe(text, TermGuard::Finder::find(text, src, tgt, scope, keeps, rewrites));
}

// The language and scope members come last with defaults, so most rows can stop after the expected
// list.
struct Case {
    const char16_t* text;
    QStringList expected;
    Lang src = Lang::english;
    Lang tgt = Lang::chinese;
    Scope scope = Scope::full;
};

void runCases(const QList<Case>& cases) {
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(find(text, c.src, c.tgt, c.scope), c.expected) << text.toStdString();
    }
}

} // namespace

TEST(TermFinderTest, PrivacyRules) {
    // Sentence punctuation after a term stays outside it: the first row drops the closing bracket
    // and full stop. A Chinese comma ends a URL, though Chinese characters in its path belong to
    // it. The signs @ and # start a term only when what stands before them allows it, so a@handle,
    // a#b and &#x give nothing.
    runCases({
        {u"see (https://example.com/a?b=1).", {u"https://example.com/a?b=1"_qs}},
        {u"访问www.example.cn。谢谢", {u"www.example.cn"_qs}, Lang::chinese, Lang::english},
        {u"链接：https://x.cn/路径，好的", {u"https://x.cn/路径"_qs}, Lang::chinese, Lang::english},
        {u"HTTPS://EXAMPLE.COM!", {u"HTTPS://EXAMPLE.COM"_qs}},
        {u"mail me at jane.doe+x@mail.example.org now", {u"jane.doe+x@mail.example.org"_qs}},
        {u"ping @jane_doe. and @x", {u"@jane_doe"_qs, u"@x"_qs}},
        {u"not a@handle", {}},
        {u"tags #swift-ui #1 and a#b &#x", {u"#swift-ui"_qs, u"#1"_qs}},
        {u"open ~/Documents/report.pdf", {u"~/Documents/report.pdf"_qs}},
        {u"docs/readme.md and/or", {u"docs/readme.md"_qs}},
        // Code spans are not protected in this scope; what they hold may be.
        {u"run `curl https://a.io -v` now", {u"https://a.io"_qs}, Lang::english, Lang::chinese, Scope::privacy},
        {u"run `make all` now", {}, Lang::english, Lang::chinese, Scope::privacy},
        {u"call getUserName() v1.2.3", {}, Lang::english, Lang::chinese, Scope::privacy},
        {u"see src/main.cpp", {u"src/main.cpp"_qs}, Lang::english, Lang::chinese, Scope::privacy},
    });
}

TEST(TermFinderTest, CodeAndNameRules) {
    runCases({
        {u"run `make all` now", {u"`make all`"_qs}},
        {u"use os.path and e.g. this", {u"os.path"_qs}},
        {u"the iPhone and iOS", {u"iPhone"_qs, u"iOS"_qs}},
        {u"call getUserName() then user_id", {u"getUserName()"_qs, u"user_id"_qs}},
        {u"MacBook and ABC-123, ABC-DEF, X7Y8Z9W0, ABCDEFGH", {u"MacBook"_qs, u"ABC-123"_qs, u"X7Y8Z9W0"_qs}},
        {u"mp3player abc123def", {u"mp3player"_qs, u"abc123def"_qs}},
        {u"update to v2.10.1-beta.2 or 1.2.3 (not 1.2.3.4)", {u"v2.10.1-beta.2"_qs, u"1.2.3"_qs}},
        {u"order SKU12345 and A1234.5 and AB123-x", {u"SKU12345"_qs}},
    });
}

TEST(TermFinderTest, KeywordsOnlyOnceCodeWasSeen) {
    // The same words count as keywords in the next check, because is_valid there marks the text as
    // code.
    EXPECT_EQ(find(u"it is true that null happens"_qs), QStringList());
    EXPECT_EQ(find(u"set is_valid to true, not null"_qs), (QStringList{u"is_valid"_qs, u"true"_qs, u"null"_qs}));
    // A lower camel case word too short for code does not count.
    EXPECT_EQ(find(u"iOS says true"_qs), QStringList{u"iOS"_qs});
}

TEST(TermFinderTest, QuotesAndAddresses) {
    // The span kept is the inside of the quotation marks, not the marks themselves. In the row
    // with Bob's the apostrophes open no quotation, so only 'book' counts. The first address
    // yields two spans because "NW" stands between street and city, while the second runs through
    // its flat number as one.
    runCases({
        {u"请看“Hello World”这本书和“中文书名”", {u"Hello World"_qs}, Lang::chinese, Lang::english},
        {u"打开「Settings」和『设置』", {u"Settings"_qs}, Lang::chinese, Lang::english},
        {u"他说\"OK\"。", {u"OK"_qs}, Lang::chinese, Lang::english},
        {u"click 'Save' or \"Save As Copy\" or \"save it now\" or \"Open The Big Door\"",
         {u"Save"_qs, u"Save As Copy"_qs}},
        {u"it's Bob's 'book'", {u"book"_qs}},
        {u"ship to 1600 Pennsylvania Ave NW, Washington, DC 20500 please",
         {u"1600 Pennsylvania Ave"_qs, u"Washington, DC 20500"_qs}},
        {u"ship to 350 Fifth Avenue, Apt 5B, New York, NY 10118.",
         {u"350 Fifth Avenue, Apt 5B, New York, NY 10118"_qs}},
        {u"Cupertino, CA 95014", {u"Cupertino, CA 95014"_qs}},
        // Addresses only for a Chinese, Japanese or Korean target.
        {u"Cupertino, CA 95014", {}, Lang::english, Lang::english},
        // The street name ends at a word boundary: a superscript digit is
        // not a word character, a letter with an accent is.
        {u"12 Main St² x", {u"12 Main St"_qs}},
        {u"12 Main Sté x", {}},
    });
}

TEST(TermFinderTest, EarlierRulesWin) {
    // The URL comes first; the caller's keep that overlaps it is refused.
    const QString text = u"see https://a.io/x now"_qs;
    // The range from 0 to 8 ends inside the URL, which starts at 4, so it is dropped as a whole
    // and not shortened. The range at 19 is the word "now" and overlaps nothing.
    EXPECT_EQ(find(text, Lang::english, Lang::chinese, Scope::full, {{0, 8}, {19, 3}}),
              (QStringList{u"https://a.io/x"_qs, u"now"_qs}));
    // A keep that overlaps a path is refused though paths are added later.
    const QString path = u"edit src/app/main.cpp today"_qs;
    // Position 9 with length 3 is "app" in the middle of the path; were it accepted, the path
    // could no longer be kept in one piece.
    EXPECT_EQ(find(path, Lang::english, Lang::chinese, Scope::full, {{9, 3}}), QStringList{u"src/app/main.cpp"_qs});
    // Invalid caller ranges are skipped; rewrites must appear.
    TermGuard::Rewriting rewrites{{{5, 4}, u"免邮"_qs}};
    // The three keeps are bad in different ways: a negative start, a length of zero, and an end at
    // 13 in a text of 9 units.
    EXPECT_EQ(find(u"free ship"_qs, Lang::english, Lang::chinese, Scope::full, {{-1, 2}, {3, 0}, {8, 5}}, rewrites),
              QStringList{u"ship>免邮!"_qs});
    // A handle inside an e-mail address stays part of the address.
    EXPECT_EQ(find(u"a.b@c.io"_qs), QStringList{u"a.b@c.io"_qs});
}

TEST(TermFinderTest, PathTest) {
    struct P {
        const char16_t* text;
        bool path;
    };
    // A leading /, ./, ../ or ~/ is enough, and so is a second slash as in a/b/c. With a single
    // slash inside, something more is needed, such as the short extension in docs/readme.md or the
    // hyphen in my-dir/x; otherwise and/or would pass for a path.
    for (const P& p : QList<P>{{u"docs/readme.md", true},
                               {u"and/or", false},
                               {u"/usr", true},
                               {u"./a", true},
                               {u"../x", true},
                               {u"~/y", true},
                               {u"a/b/c", true},
                               {u"my-dir/x", true},
                               {u"12/34", false},
                               {u"yes/no", false},
                               {u"文档/说明", false},
                               {u"a/b.toolong", false}})
        EXPECT_EQ(TermGuard::Finder::looksLikePath(QString::fromUtf16(p.text)), p.path)
            << QString::fromUtf16(p.text).toStdString();
}

TEST(TermFinderTest, QuotedLatinTest) {
    struct Q {
        const char16_t* text;
        bool keep;
    };
    // One word is kept whatever its case, and blanks around it do not matter. Three words are kept
    // when capitalised but not in lower case, and four are refused even with capitals. Text
    // without a letter is refused.
    for (const Q& q : QList<Q>{{u"Save", true},
                               {u" save ", true},
                               {u"Save As Copy", true},
                               {u"save as copy", false},
                               {u"Open The Big Door", false},
                               {u"Élan vital", true},
                               {u"123", false},
                               {u"", false},
                               {u"\t", false}})
        EXPECT_EQ(TermGuard::Finder::keepQuotedLatin(QString::fromUtf16(q.text)), q.keep)
            << QString::fromUtf16(q.text).toStdString();
}

TEST(TermFinderTest, TrailingFragment) {
    struct F {
        const char16_t* text;
        std::optional<QString> tail; // the text from headEnd to textEnd
    };
    // A tail needs a head that ends a sentence, or a line break before the term, and nothing but
    // blanks after it. "Mr." does not end a sentence, yet the same text with a line break does
    // give a tail. A head without words, as in "!!!", gives none. Blanks before the term belong to
    // the tail, those after it do not.
    const QList<F> cases = {
        {u"Thanks a lot! @bob", u" @bob"_qs}, {u"Thanks a lot! @bob  ", u" @bob"_qs},
        {u"Thanks Mr. @bob", std::nullopt},   {u"Thanks Mr.\n@bob", u"\n@bob"_qs},
        {u"I agree. @bob", u" @bob"_qs},      {u"Done (see below).” https://a.io #x", u" https://a.io #x"_qs},
        {u"好的。@bob", u"@bob"_qs},          {u"see @bob", std::nullopt},
        {u"see\n@bob", u"\n@bob"_qs},         {u"@bob", std::nullopt},
        {u"!!! @bob", std::nullopt},          {u"Call me! @bob more", std::nullopt},
    };
    for (const F& f : cases) {
        const QString text = QString::fromUtf16(f.text);
        // With English as the target too, the address rules stay out of these cases.
        const auto found = TermGuard::Finder::find(text, Lang::english, Lang::english, Scope::full);
        const auto fragment = TermGuard::trailingFragment(text, found);
        // This has to stop the test on a mismatch, because f.tail is dereferenced below as soon as
        // a fragment exists.
        ASSERT_EQ(fragment.has_value(), f.tail.has_value()) << text.toStdString();
        if (fragment) {
            EXPECT_EQ(text.mid(fragment->headEnd, fragment->textEnd - fragment->headEnd), *f.tail);
        }
    }
    // Rewrites never belong to the tail.
    const QList<TermGuard::Found> rewrite = {{{8, 4}, TermGuard::Kind::rewrite(u"x"_qs, false)}};
    // The span from 8 to 12 is the last word after a finished sentence, so its place alone would
    // qualify; its kind is what rules it out.
    EXPECT_FALSE(TermGuard::trailingFragment(u"Thanks. abcd"_qs, rewrite));
}

TEST(TermFinderTest, PrivacyRangesAreTheHeavyTermsOnly) {
    const QString text = u"mail a@b.io about `x` at https://q.io #tag @me src/a.c v1.2.3"_qs;
    QStringList got;
    for (const Range& r : TermGuard::privacyRanges(text))
        got.append(text.mid(r.location, r.length));
    // The code span and the version number are absent, although the full scope would keep both.
    EXPECT_EQ(got, (QStringList{u"a@b.io"_qs, u"https://q.io"_qs, u"#tag"_qs, u"@me"_qs, u"src/a.c"_qs}));
}

TEST(TermFinderTest, UnpairedSurrogatesDoNotHideTerms) {
    // Text with a broken surrogate must still have its address protected.
    QString text = u"x a@b.io y"_qs;
    text.insert(1, QChar(0xD800));
    // The address starts at 2 in the sound text and at 3 once the stray unit is in, so the range
    // counts units of the text as it was passed in.
    EXPECT_EQ(TermGuard::privacyRanges(text), (QList<Range>{{3, 6}}));
}
