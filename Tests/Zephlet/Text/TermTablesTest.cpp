/*
 * Checks the built-in wording rules by running the term finder over short texts and collecting
 * just its rewrites. The rules depend on the language pair: Chinese to English covers discounts,
 * trade terms and slang, English to Chinese covers work vocabulary, and the other pairs tried here
 * get nothing. The last test calls the slang normaliser, which returns changed text directly and
 * not a list of spans.
 */
#include "Zephlet/Text/TermTables.h"

#include <gtest/gtest.h>

#include "Zephlet/Text/TermFinder.h"

namespace {

using Lang = TermGuard::Lang;

// Rewrites found in a text as "original>replacement".
QStringList rewrites(const QString& text, Lang src, Lang tgt) {
    // Kept terms are skipped, so a row that expects an empty list says only that nothing is
    // rewritten.
    QStringList out;
    for (const auto& f : TermGuard::Finder::find(text, src, tgt, TermGuard::Scope::full))
        if (f.kind.isRewrite)
            out.append(text.mid(f.range.location, f.range.length) + u">"_qs + f.kind.replacement +
                       (f.kind.mustAppear ? u"!"_qs : QString()));
    return out;
}

} // namespace

TEST(TermTablesTest, TablesHaveTheirSizes) {
    // The counts are fixed here, so adding or removing a table entry means changing its number
    // too.
    EXPECT_EQ(TermGuard::Glossary::zhToEn().size(), 21);
    EXPECT_EQ(TermGuard::Glossary::enToZh().size(), 23);
    EXPECT_EQ(TermGuard::Glossary::zhNormalize().size(), 6);
    EXPECT_EQ(TermGuard::Glossary::discountDigits().size(), 18);
}

TEST(TermTablesTest, DiscountNotation) {
    struct Case {
        const char16_t* text;
        QStringList expected;
    };
    // The figure before 折 is the share of the price still to be paid, so the rewrite states the
    // rest: 八折 is 80 % and gives 20 % off, 八五折 is 85 % and gives 15 %. A single digit counts tens
    // and two digits count units. A leading 打 belongs to the span, and without a usable digit
    // nothing is rewritten.
    const QList<Case> cases = {
        {u"全场打八折", {u"打八折>优惠20%"_qs}},
        {u"八五折", {u"八五折>优惠15%"_qs}},
        {u"七五折", {u"七五折>优惠25%"_qs}},
        {u"9折起", {u"9折>优惠10%"_qs}},
        {u"打95折", {u"打95折>优惠5%"_qs}},
        {u"五五折和一折", {u"五五折>优惠45%"_qs, u"一折>优惠90%"_qs}},
        {u"打折", {}},
        {u"0折", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewrites(QString::fromUtf16(c.text), Lang::chinese, Lang::english), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(TermTablesTest, DiscountDigitInsideALargerNumberIsLeftAlone) {
    // 8.5折 is 15 % off and 九八折 2 % off: reading only their last digit
    // would promise 50 % or 20 %. Such numbers go to the translator as
    // they stand.
    for (const char16_t* text : {u"全场8.5折", u"打9.5折", u"八点五折", u"九八折", u"98折"})
        EXPECT_EQ(rewrites(QString::fromUtf16(text), Lang::chinese, Lang::english), QStringList())
            << QString::fromUtf16(text).toStdString();
    // The character 打 separates 8 from 100, so the 8 is a number of its own and the discount can
    // be read.
    EXPECT_EQ(rewrites(u"满100打8折"_qs, Lang::chinese, Lang::english), QStringList{u"打8折>优惠20%"_qs});
}

TEST(TermTablesTest, ChineseToEnglishLongestKeyWins) {
    struct Case {
        const char16_t* text;
        QStringList expected;
    };
    // 五星好评 also contains 好评, and 大货订单 contains 大货; matching the longer key first avoids rewriting
    // just a part. 亲 counts as a greeting when it opens a sentence and punctuation follows, not
    // inside 亲自. A lint already followed by 检查 is left alone, or the word would be doubled.
    const QList<Case> cases = {
        {u"求五星好评", {u"五星好评>5-star review!"_qs}},
        {u"大货订单和大货", {u"大货订单>bulk order!"_qs, u"大货>bulk order!"_qs}},
        {u"给个好评，别差评", {u"好评>positive review!"_qs, u"差评>negative review!"_qs}},
        {u"亲，包邮吗", {u"亲>您好"_qs, u"包邮>free shipping!"_qs}},
        {u"好的。亲~在吗", {u"亲>您好"_qs}},
        {u"我亲自来", {}},
        {u"拍下后慎拍，原路退回", {u"拍下>下单"_qs, u"慎拍>下单前慎重考虑"_qs, u"原路退回>退回到原付款账户"_qs}},
        {u"跑一下lint吧", {u"lint>lint 检查"_qs}},
        {u"lint 检查过了", {}},
        {u"flintstone", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewrites(QString::fromUtf16(c.text), Lang::chinese, Lang::english), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(TermTablesTest, EnglishToChineseWordsAndPlurals) {
    struct Case {
        const char16_t* text;
        QStringList expected;
    };
    // A phrase may be joined by blanks or a hyphen, even two blanks as in "tracking  numbers", but
    // not written as one word. Word edges matter on both sides: flintstone, lint_x and net 300
    // contain a key and still give nothing.
    const QList<Case> cases = {
        {u"Code Reviews and code-review", {u"Code Reviews>代码评审"_qs, u"code-review>代码评审"_qs}},
        {u"codereview", {}},
        {u"type checking beats type check", {u"type checking>类型检查"_qs, u"type check>类型检查"_qs}},
        {u"Lints, linter, linting",
         {u"Lints>代码风格检查"_qs, u"linter>代码风格检查工具"_qs, u"linting>代码风格检查"_qs}},
        {u"flintstone and lint_x", {}},
        {u"pay net 30 or net 300", {u"net 30>30 天账期"_qs}},
        {u"a nit: tracking  numbers", {u"nit>小建议"_qs, u"tracking  numbers>物流单号"_qs}},
        // Case folding follows Unicode: the long s is an s.
        {u"LINTſ", {u"LINTſ>代码风格检查"_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewrites(QString::fromUtf16(c.text), Lang::english, Lang::chinese), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(TermTablesTest, OtherDirectionsGetNoBuiltins) {
    // This text would match the slang, trade and discount rules for an English target, so the
    // empty result comes from the language pair alone.
    EXPECT_TRUE(rewrites(u"亲，包邮吗，打八折"_qs, Lang::chinese, Lang::japaneseOrKorean).isEmpty());
    EXPECT_TRUE(rewrites(u"code review"_qs, Lang::other, Lang::chinese).isEmpty());
    EXPECT_TRUE(rewrites(u"code review"_qs, Lang::english, Lang::japaneseOrKorean).isEmpty());
}

TEST(TermTablesTest, ChineseSlangNormalisation) {
    // 亲 is replaced at the start of a later line as well, and a blank after it serves as well as a
    // comma.
    EXPECT_EQ(TermGuard::normalizeChineseSlang(u"亲，拍下后别慎拍\n亲 在吗"_qs, {}),
              u"您好，下单后别下单前慎重考虑\n您好 在吗"_qs);
    // Only the three slang rules run here.
    EXPECT_EQ(TermGuard::normalizeChineseSlang(u"原路退回 lint"_qs, {}), u"原路退回 lint"_qs);
    // A glossary term that holds the slang spares it.
    EXPECT_EQ(TermGuard::normalizeChineseSlang(u"亲，拍下按钮在这里，拍下吧"_qs, {u"拍下按钮"_qs}),
              u"您好，拍下按钮在这里，下单吧"_qs);
    // A glossary term with no text to search leaves the result empty.
    EXPECT_EQ(TermGuard::normalizeChineseSlang(QString(), {u"x"_qs}), QString());
}
