/*
 * Checks how BackCheck decides whether two texts in one language still agree on numbers, clock
 * times, day parts, weekdays and kept words. The first table runs differs from end to end; the
 * later tests feed the extraction steps one by one, so a failing pair can be traced to the step
 * that misread it. Where numbers are gathered into sets, 13 to 23 are folded to 1 to 11, so 14:30
 * and 2:30 both give 2 and 30. The tests share no state and can run in any order.
 */
#include "Zephlet/Text/BackCheck.h"

#include <gtest/gtest.h>

namespace {

using Numbers = QSet<qint64>;

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// For day parts and weekdays a difference takes a value on both sides: Monday against Tuesday
// differs, Monday against soon does not. Numbers are stricter once the source has digits: 3点半
// gives 3 and 30, and 三点 alone lacks the 30.
TEST(BackCheckTest, Differs) {
    // The two texts are not interchangeable, because digits in source switch the number comparison
    // on: 2 tickets against three tickets differs, two tickets against 3 tickets does not.
    struct Case {
        QString source;
        QString back;
        QString language;
        bool differs;
    };
    // Extra numbers in the second text are tolerated: 4:45 gives {4, 45} and quarter to five gives
    // {45, 4, 5}, yet the pair agrees. 9:45 differs from quarter to 5 because {4, 45} holds no 9.
    // Room 21 agrees with twenty-one since both fold to 9.
    const QList<Case> cases = {
        // Nothing to compare.
        {"", "anything", "en", false},
        {" \n", "anything", "en", false},
        {"anything", " \t ", "en", false},
        // Clock times in several notations.
        {"Meet at 14:30", "Meet at 2:30 pm", "en", false},
        {"Meet at 4:45", "Meet at quarter to five", "en", false},
        {"Meet at 4:45", "Meet at quarter to 5", "en", false},
        {"Meet at 9:45", "Meet at quarter to 5", "en", true},
        {"Meet at 7:30", "Meet at half past seven", "en", false},
        {"Meet at 7 pm", "Meet at 7 am", "en", true},
        {"Meet at 7 pm", "Meet at 7", "en", false}, // day part on one side only
        // Numbers as digits and words.
        {"wait a second", "wait 2 seconds", "en", false},
        {"2 tickets", "two tickets", "en", false},
        {"2 tickets", "three tickets", "en", true},
        {"two tickets", "3 tickets", "en", false}, // no digits in the source: nothing compared
        {"I came 2nd", "I came second", "en", false},
        {"Exit 3 is on the second floor", "Exit three is on floor 2", "en", false},
        {"It takes 2.5 hours", "It takes two and a half hours", "en", false},
        {"1,000 people", "1000 people", "en", false},
        {"1 000 people", "1,000 people", "en", false},
        {"1,000 people", "100 people", "en", true},
        {"Room 21", "Room twenty-one", "en", false},
        // Chinese numbers, times, dates, day parts and weekdays.
        {u("下午三点"), u("下午3点"), "zh-Hans", false},
        {u("3点半见"), u("三点半见"), "zh-Hans", false},
        {u("3点半见"), u("三点见"), "zh-Hans", true},
        {u("十五点开会"), u("3点开会"), "zh-Hans", false},
        {u("10月3日"), u("十月三号"), "zh-Hans", false},
        {u("10月3日"), u("十月四号"), "zh-Hans", true},
        {u("二〇二五年"), u("2025年"), "zh-Hans", false},
        {u("两百块"), u("200元"), "zh-Hant", false},
        {u("明晚见"), u("今晚见"), "zh-Hans", false},
        {u("上午开会"), u("下午开会"), "zh-Hans", true},
        {u("星期一见"), u("周一见"), "zh-Hans", false},
        {u("星期一见"), u("礼拜天见"), "zh-Hans", true},
        {u("周一见"), u("到时候见"), "zh-Hans", false},
        // Weekdays and day parts from the locale data.
        {"See you Monday", "See you Tuesday", "en", true},
        {"See you Monday", "See you soon", "en", false},
        {"See you Monday", "See you on monday", "en-GB", false},
        {u("月曜に会おう"), u("月曜日に会いましょう"), "ja", false},
        {u("月曜に会おう"), u("火曜日に会いましょう"), "ja", true},
        {u("午前9時に"), u("午後9時に"), "ja", true},
        {u("오전 9시"), u("오후 9시"), "ko", true},
        {u("до понедельника"), u("в понедельник"), "ru", false},
        {u("в среду"), u("в пятницу"), "ru", true},
        {u("do poniedziałku"), u("w poniedziałek"), "pl", false},
        {"rendez-vous lundi", "rendez-vous mardi", "fr", true},
        // Kept words must come back exactly.
        {"Mail bob@example.com today", "Mail bob@example.org today", "en", true},
        {"Read https://example.com/docs first", "First read https://example.com/docs", "en", false},
        {"Read https://example.com/docs first", "Read the docs first", "en", true},
        {"Ping @alice about #launch", "Ping @Alice about #launch", "en", true},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the message prints
    // the pair and its language because the rows have no names.
    for (const Case& c : cases)
        EXPECT_EQ(BackCheck::differs(c.source, c.back, c.language), c.differs)
            << c.source.toStdString() << " | " << c.back.toStdString() << " | " << c.language.toStdString();
}

// Zero is dropped, leading zeros are ignored, and 13 to 23 lose 12 while 12 and 24 stay, so 12 13
// 23 24 gives 12, 1, 11 and 24.
TEST(BackCheckTest, DigitNumbers) {
    // The set merges equal values, so 2025-03-15 yields two entries: the month is 3 and the day 15
    // folds to 3 as well. A comma joins digits when exactly three follow, as in 1,234,567, but
    // splits 1,5 into 1 and 5. Digits of other scripts count by their value, whereas superscripts,
    // circled digits and fractions are left out.
    const QList<std::tuple<QString, QString, Numbers>> cases = {
        {"2025-03-15", "en", {2025, 3}},
        {"0 and 000 and 00", "en", {}},
        {"12 13 23 24", "en", {12, 1, 11, 24}},
        {"3.5 and 1,5", "en", {3, 5, 1}},
        {"1,234,567", "en", {1234567}},
        {u("1’234 and 1\u202F000"), "en", {1234, 1000}},
        {"12,3456", "en", {12, 3456}}, // four digits follow: no separator
        {u("٣ apples, １２ pears"), "en", {3, 12}},
        {u("x² and ① and ½"), "en", {}},
        {"quarter to 5", "en", {4, 45}},
        {"quarter to 5", "fr", {5}},
        {u("3点半"), "zh-Hans", {3, 30}},
        {u("十五点"), "zh", {3}},
        {u("一点"), "zh", {}},
        {u("三个人"), "zh", {}},
        {u("三点"), "en", {}}, // Chinese numerals only for Chinese and Japanese
        {u("三時半"), "ja", {3, 30}},
        // Out of range: the run is a plain word.
        {"99999999999999999999 and 7", "en", {7}},
        {"9223372036854775807", "en", {9223372036854775807LL}},
        {"9223372036854775808", "en", {}},
        {QString(QLatin1Char('0')).repeated(40) + "42", "en", {42}},
    };
    // The language steers the reading: quarter to 5 becomes 4:45 in English and gives {4, 45}, but
    // in French it leaves just the 5.
    for (const auto& [text, language, expected] : cases)
        EXPECT_EQ(BackCheck::numbers(text, language), expected)
            << text.toStdString() << " / " << language.toStdString();
}

// The rewrite takes the hour before the named one and wraps to 12, so 1 and 0 both end as 12:45.
// The match must start at a word edge and end with the hour, which is why headquarter to 5 and
// quarter to 123 stay as they are. Spelled-out hours pass through unchanged and are covered by
// numberWords.
TEST(BackCheckTest, QuarterTo) {
    const QList<std::pair<QString, QString>> cases = {
        {"quarter to 5", "4:45"},
        {"Quarter till 1", "12:45"},
        {"quarter to 0", "12:45"},
        {"quarter to 12 or quarter to 3", "11:45 or 2:45"},
        {"quarter to 123", "quarter to 123"},
        {"headquarter to 5", "headquarter to 5"},
        {"quarter to five", "quarter to five"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BackCheck::quarterTo(text), expected);
}

// Whether a numeral counts depends on what follows it: 五块 gives 5, but a lone 三 and 三个人 give
// nothing. 一点 is left out because it also means "a little", yet 十一点 must give 11, so the exclusion
// has to look at the whole run and not at its last numeral.
TEST(BackCheckTest, ChineseNumerals) {
    // The result is a list, so order and repeats matter here, unlike in the sets above. An
    // overflowing run is dropped alone: the month after the nines still gives 3.
    const QList<std::pair<QString, QList<qint64>>> runs = {
        {u("三点"), {3}},
        {u("二〇二五年"), {2025}},
        {u("十月"), {10}},
        {u("三十岁"), {30}},
        {u("五块"), {5}},
        {u("三个人"), {}},
        {u("一点"), {}},
        {u("一點"), {}},
        {u("十一点"), {11}},
        {u("三"), {}},
        {u("零点"), {}},
        {u("三月五号下午两点"), {3, 5, 2}},
        {u("九九九九九九九九九九九九九九九九九九九年三月"), {3}}, // 19 nines: out of range
    };
    for (const auto& [text, expected] : runs)
        EXPECT_EQ(BackCheck::cjkNumbers(text), expected) << text.toStdString();

    // An empty separator splits between all UTF-16 units and leaves an empty part at both ends,
    // which SkipEmptyParts removes. This works because the numerals used here take one unit each.
    const auto chars = [](const char* s) { return QString::fromUtf8(s).split(QString(), Qt::SkipEmptyParts); };
    // With units the digits multiply and add, so 三百零五 is 3 times 100 plus 5, and a leading 十
    // counts as one ten. Without units they are read by place, so 二〇二五 is 2025. Eighteen nines fit
    // into qint64; one more nine, or a multiplication by 千, overflows and must give nullopt
    // instead of a wrapped value.
    const QList<std::pair<QStringList, std::optional<qint64>>> values = {
        {chars("十"), 10},
        {chars("十二"), 12},
        {chars("二十"), 20},
        {chars("三百零五"), 305},
        {chars("一千二百三十四"), 1234},
        {chars("二〇二五"), 2025},
        {chars("两百"), 200},
        {chars("三x"), std::nullopt},
        {chars("九九九九九九九九九九九九九九九九九九"), 999999999999999999LL},
        {chars("九九九九九九九九九九九九九九九九九九九"), std::nullopt},
        {chars("九九九九九九九九九九九九九九九九九九千"), std::nullopt},
    };
    for (const auto& [run, expected] : values)
        EXPECT_EQ(BackCheck::parseCJK(run), expected) << run.join("").toStdString();
}

// Words extend one number as long as they fit: one hundred and five is 105, while five three stays
// 5 and 3. The finished value is folded like digits, so twenty-one gives 21 and then 9.
TEST(BackCheckTest, EnglishNumberWords) {
    // The bool settles doubtful uses of second: wait a second gives nothing when it is false and 2
    // when it is true, while the second floor and second place count either way. Quarter to five
    // adds 45, the hour before and the hour itself; quarter to fifteen gives 45, 2 and 3, because
    // 14 and 15 are folded.
    const QList<std::tuple<QString, bool, Numbers>> cases = {
        {"one thousand two hundred thirty four", false, {1234}},
        {"twenty-one", false, {9}},
        {"twenty three", false, {11}},
        {"one hundred three", false, {103}},
        {"one hundred and five", false, {105}},
        {"five three", false, {5, 3}},
        {"twenty twelve", false, {8, 12}}, // 20 folds to 8
        {"One, two.", false, {1, 2}},
        {"and five", false, {5}},
        {"fourth and twentieth", false, {4, 8}},
        {"twenty first", false, {9}},
        {"wait a second", false, {}},
        {"wait a second", true, {2}},
        {"the second floor", false, {2}},
        {"on march third", false, {3}},
        {"second place", false, {2}},
        {"quarter to five", false, {45, 4, 5}},
        {"quarter to one", false, {45, 12, 1}},
        {"quarter to fifteen", false, {45, 2, 3}},
        {"a quarter of it", false, {}},
        {"half past two", false, {30, 2}},
        {"quarter past nine", false, {15, 9}},
        {"two and a half hours", false, {2, 5}},
        // The largest chain that fits, then one "hundred" too many: the whole
        // out-of-range number is a plain word; counting resumes after it.
        {"nine" + QString(" hundred").repeated(9), false, {9000000000000000000LL}},
        {"nine" + QString(" hundred").repeated(10) + " and five then seven", false, {7}},
        {QString("one thousand ").repeated(50), false, {50000}},
    };
    // Fifty times one thousand must add up to a single 50000; read as separate numbers, the set
    // would hold just 1000.
    for (const auto& [text, anywhere, expected] : cases)
        EXPECT_EQ(BackCheck::numberWords(text, "en-US", anywhere), expected) << text.toStdString();
    // The flag does not override the language: French text gives nothing even when it is set.
    EXPECT_TRUE(BackCheck::numberWords("two tickets", "fr", true).isEmpty());
}

// A letter or digit right beside the match rules it out, as in month or abc123. Chinese puts no
// spaces between words, so 星期一 is still found inside 下星期一见.
TEST(BackCheckTest, ContainsAndDayParts) {
    // An empty term counts as absent, although an ordinary substring search would find it
    // everywhere.
    EXPECT_FALSE(BackCheck::contains("anything", ""));
    EXPECT_TRUE(BackCheck::contains("see you monday!", "monday"));
    EXPECT_FALSE(BackCheck::contains("see you Monday", "monday")); // case-sensitive
    EXPECT_FALSE(BackCheck::contains("the month", "mon"));
    EXPECT_FALSE(BackCheck::contains("abc123", "abc"));
    EXPECT_TRUE(BackCheck::contains(u("über alles"), u("über")));
    EXPECT_TRUE(BackCheck::contains(u("下星期一见"), u("星期一")));

    using Parts = QSet<QString>;
    // Case is ignored here, unlike in contains, so MORNING gives am.
    EXPECT_EQ(BackCheck::dayParts("Good MORNING", "en"), Parts({"am"}));
    EXPECT_EQ(BackCheck::dayParts("at 9 a.m. or 3pm", "en"), Parts({"am", "pm"}));
    // The verb am must not count as a morning marker, so tonight alone decides.
    EXPECT_EQ(BackCheck::dayParts("I am here tonight", "en"), Parts({"pm"}));
    // Chinese keeps finer parts than am and pm.
    EXPECT_EQ(BackCheck::dayParts(u("明天早上和晚上"), "zh-Hans"), Parts({"morning", "evening"}));
    EXPECT_EQ(BackCheck::dayParts(u("凌晨中午下午"), "zh-TW"), Parts({"night", "noon", "afternoon"}));
    EXPECT_EQ(BackCheck::dayParts(u("午後3時"), "ja"), Parts({"pm"}));
    EXPECT_TRUE(BackCheck::dayParts("9 AM am PM", "fr").isEmpty()); // ASCII markers take no part
    EXPECT_TRUE(BackCheck::dayParts(u("午後"), "xx").isEmpty());
}

// Days run from Sunday as 0 to Saturday as 6.
TEST(BackCheckTest, Weekdays) {
    using Days = QSet<int>;
    EXPECT_EQ(BackCheck::weekdays("Sunday or SATURDAY", "en"), Days({0, 6}));
    // Simplified and Traditional names are accepted under one language code, and 周日 and 星期天 both
    // mean Sunday, so four names give three days.
    EXPECT_EQ(BackCheck::weekdays(u("周日、週六、禮拜三、星期天"), "zh-Hant"), Days({0, 6, 3}));
    EXPECT_EQ(BackCheck::weekdays(u("金曜"), "ja"), Days({5}));
    // The text has the accusative субботу while the dictionary form is суббота, so the match must
    // allow for a changed ending.
    EXPECT_EQ(BackCheck::weekdays(u("в субботу"), "ru"), Days({6}));
    // Decomposed input still matches the composed name.
    EXPECT_EQ(BackCheck::weekdays(u("w s\u0301rode\u0328"), "pl"), Days({3}));
    // Languages whose locale data sits under another code (nb under no,
    // legacy iw under he) still have their names.
    EXPECT_EQ(BackCheck::weekdays(u("på mandag"), "nb-NO"), Days({1}));
    EXPECT_EQ(BackCheck::weekdays(u("ביום שני"), "iw"), Days({1}));
    EXPECT_TRUE(BackCheck::weekdays("monday", "123").isEmpty());
    EXPECT_TRUE(BackCheck::weekdays("monday", "xx").isEmpty()); // no locale data: no names
}

TEST(BackCheckTest, KeptWordsAreThePrivacyTermsInOrder) {
    // The bracket and full stop after the link are cut off; otherwise the same link elsewhere in a
    // sentence would no longer be equal.
    EXPECT_EQ(
        BackCheck::keptWords("Mail bob@example.com or see https://example.com/a). Ping @carol #tag ~/notes/a.txt"),
        QStringList({"bob@example.com", "https://example.com/a", "@carol", "#tag", "~/notes/a.txt"}));
    EXPECT_TRUE(BackCheck::keptWords("Call parseJSON() in v1.2.3").isEmpty()); // code is not a privacy term
}

} // namespace
