#include "Zephlet/Text/TextRecognizer.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"

TEST(TextRecognizerTest, TidyCJKSpacing) {
    struct Case {
        QString text;
        QString tidy;
    };
    const QList<Case> cases = {
        {u"中文 字 test"_qs, u"中文字 test"_qs},
        {u"中  文"_qs, u"中  文"_qs},
        {u"日本 語 です"_qs, u"日本語です"_qs},
        {u"。 「"_qs, u"。「"_qs},
        {u"Ａ Ｂ"_qs, u"ＡＢ"_qs},
        {u"한 국"_qs, u"한 국"_qs},
        {u" 中"_qs, u" 中"_qs},
        {u"中 "_qs, u"中 "_qs},
        {u"a "_qs, u"a "_qs},
        {u"中"_qs, u"中"_qs},
        {QString(), QString()},
        // Decided on the original text: a kept space does not shield the next.
        {u"中 文 字"_qs, u"中文字"_qs},
        // A Han character with a variation selector is still CJK.
        {u"中\U000E0100 文"_qs, u"中\U000E0100文"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRecognizer::tidyCJKSpacing(c.text), c.tidy) << c.text.toStdString();
}

TEST(TextRecognizerTest, Join) {
    struct Case {
        QStringList lines;
        QString joined;
    };
    const QList<Case> cases = {
        {{}, QString()},
        {{u"第一行"_qs, u"第二行"_qs}, u"第一行第二行"_qs},
        {{u"first"_qs, u"second"_qs}, u"first second"_qs},
        {{u"中文"_qs, u"English"_qs}, u"中文 English"_qs},
        {{QString(), u"line"_qs}, u"line"_qs},
        {{u"a"_qs, QString(), u"b"_qs}, u"a b"_qs},
        {{u"한국어"_qs, u"문장"_qs}, u"한국어 문장"_qs},
        {{u"句子。"_qs, u"「引用」"_qs}, u"句子。「引用」"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRecognizer::join(c.lines), c.joined);
}

namespace {

// Language tools answering from fixed facts, so each branch is reached.
struct FakeTools {
    QString detected = u"ja"_qs;
    std::optional<std::pair<QString, double>> best;
    bool fits = false;
    int bestCalls = 0;

    TextRecognizer::LanguageTools tools() {
        TextRecognizer::LanguageTools t;
        t.dominant = [](const QString&) { return std::optional<QString>(u"fr"_qs); };
        t.best = [this](const QString&) {
            ++bestCalls;
            return best;
        };
        t.detect = [this](const QString&, const QStringList&, const std::optional<QString>&, const QString&,
                          const QString&) { return detected; };
        t.isShort = [](const QString& text) { return text.split(u' ', Qt::SkipEmptyParts).size() < 4; };
        t.key = [](const QString& id) { return id.section(u'-', 0, 0); };
        t.lettersFit = [this](const QString&, const QString&) { return fits; };
        return t;
    }
};

} // namespace

TEST(TextRecognizerTest, SourceLanguage) {
    const QStringList supported = {u"zh-Hans"_qs, u"en-US"_qs, u"ja"_qs, u"fr"_qs, u"es"_qs};
    auto run = [&](FakeTools& f, const QString& text, const QStringList& list = {}) {
        return TextRecognizer::sourceLanguage(text, list.isEmpty() ? supported : list, u"zh-Hans"_qs, u"ja"_qs,
                                              f.tools());
    };
    {
        FakeTools f;
        EXPECT_EQ(TextRecognizer::sourceLanguage(u"bonjour"_qs, {}, u"zh"_qs, u"ja"_qs, f.tools()), u"fr"_qs);
    }
    {
        FakeTools f; // long text: detection decides
        EXPECT_EQ(run(f, u"this is a long sentence"_qs), u"ja"_qs);
    }
    {
        FakeTools f; // short ASCII text whose letters do not fit Japanese: English
        EXPECT_EQ(run(f, u"hi you"_qs), u"en-US"_qs);
        EXPECT_EQ(f.bestCalls, 0); // no word of four characters
    }
    {
        FakeTools f; // without English among the supported: detection
        EXPECT_EQ(run(f, u"hi"_qs, {u"ja"_qs, u"fr"_qs}), u"ja"_qs);
    }
    {
        FakeTools f; // letters fit the foreign language
        f.fits = true;
        EXPECT_EQ(run(f, u"sushi"_qs), u"ja"_qs);
    }
    {
        FakeTools f; // a sure recogniser on a two-word text with a long word
        f.best = std::pair{u"es"_qs, 0.95};
        EXPECT_EQ(run(f, u"hola amigos"_qs), u"es"_qs);
        f.best = std::pair{u"es"_qs, 0.5};
        EXPECT_EQ(run(f, u"hola amigos"_qs), u"en-US"_qs);
    }
    {
        FakeTools f; // accented Latin detected as the foreign language: recogniser checks again
        f.best = std::pair{u"fr"_qs, 0.92};
        EXPECT_EQ(run(f, u"été"_qs), u"fr"_qs);
        f.best = std::nullopt;
        EXPECT_EQ(run(f, u"été"_qs), u"ja"_qs);
    }
    {
        FakeTools f; // non-Latin text detected as something else stays so
        f.detected = u"zh-Hans"_qs;
        EXPECT_EQ(run(f, u"你好"_qs), u"zh-Hans"_qs);
        f.detected = u"ja"_qs;
        f.best = std::pair{u"fr"_qs, 0.99};
        EXPECT_EQ(run(f, u"こんにちは"_qs), u"ja"_qs); // no Latin letters: no second opinion
        EXPECT_EQ(run(f, u"123"_qs), u"ja"_qs);
    }
}

TEST(TextRecognizerTest, FullWidthLettersAreNoSignOfAccentedLatin) {
    // Full-width letters come from CJK screens; only the Latin letters of
    // language detection's own tables make a short text worth a second
    // opinion.
    TextRecognizer::LanguageTools tools = TextRecognizer::defaultLanguageTools();
    tools.detect = [](auto&&...) { return u"fr"_qs; };
    tools.best = [](const QString&) { return std::optional(std::pair{u"de"_qs, 0.99}); };
    const QStringList supported = {u"fr"_qs, u"de"_qs};
    EXPECT_EQ(TextRecognizer::sourceLanguage(u"ｏｋ"_qs, supported, u"zh-Hans"_qs, u"fr"_qs, tools), u"fr"_qs);
    EXPECT_EQ(TextRecognizer::sourceLanguage(u"très"_qs, supported, u"zh-Hans"_qs, u"fr"_qs, tools), u"de"_qs);
}

namespace {
class TextRecognizerPlatformTest : public SimTest {};
} // namespace

TEST_F(TextRecognizerPlatformTest, DefaultToolsAskThePlatformRecogniser) {
    // With no supported list only the recogniser's dominant language counts.
    sim().languages().setAnswer(u"bonjour tout le monde"_qs, u"fr"_qs, 0.97);
    EXPECT_EQ(TextRecognizer::sourceLanguage(u"bonjour tout le monde"_qs, {}, u"zh-Hans"_qs, u"en"_qs), u"fr"_qs);
    // A short Latin text that fits no other supported language reads as English.
    EXPECT_EQ(TextRecognizer::sourceLanguage(u"hi you"_qs, {u"zh-Hans"_qs, u"en"_qs}, u"zh-Hans"_qs, u"ja"_qs),
              u"en"_qs);
}
