#include "Zephlet/Core/Localized.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "Support/CapturedLog.h"
#include "Support/InterfaceLanguage.h"
#include "Support/TempDir.h"

namespace {

// Tables read from a folder of the test's own, put back on destruction.
class TableFolder {
public:
    TableFolder() { L10n::setTableFolder(m_dir.path()); }
    ~TableFolder() { L10n::setTableFolder(QString()); }
    void write(const QString& code, const QString& table, const QByteArray& bytes) {
        QDir().mkpath(m_dir.path() + "/" + code);
        QFile f(m_dir.path() + "/" + code + "/" + table + ".json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    TempDir m_dir;
};

int count(const QStringList& events, const QString& name) {
    return int(std::count_if(events.begin(), events.end(), [&](const QString& e) { return e.startsWith(name + " "); }));
}

TEST(LocalizedTest, DamagedTablesFallBackToTheChineseDefaultAndAreLoggedOnce) {
    CapturedLog log;
    InterfaceLanguage language(QStringLiteral("de"));
    TableFolder folder;
    folder.write("de", "Broken", "{\"a\": \"Eins\", ");               // not JSON
    folder.write("de", "List", "[\"a\", \"b\"]");                     // not an object
    folder.write("de", "Mixed", "{\"a\": \"Eins\", \"b\": 2, \"c\": null}"); // values that are not strings
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(L10n::text("Broken", "a", "一"), QStringLiteral("一"));
        EXPECT_EQ(L10n::text("List", "a", "一"), QStringLiteral("一"));
        EXPECT_EQ(L10n::text("Mixed", "a", "一"), QStringLiteral("Eins"));
        EXPECT_EQ(L10n::text("Mixed", "b", "二"), QStringLiteral("二"));
        EXPECT_EQ(L10n::text("Mixed", "c", "三"), QStringLiteral("三"));
        EXPECT_EQ(L10n::text("Missing", "a", "一"), QStringLiteral("一"));
    }
    const QStringList events = log.events();
    EXPECT_EQ(count(events, "l10n_table_unreadable"), 3) << events.join('\n').toStdString();
    EXPECT_TRUE(events.contains("l10n_table_unreadable code=de reason=json table=Broken"));
    EXPECT_TRUE(events.contains("l10n_table_unreadable code=de reason=notObject table=List"));
    EXPECT_TRUE(events.contains("l10n_table_unreadable code=de reason=notString table=Mixed"));
}

TEST(LocalizedTest, TraditionalWordingFirstThenTheConversion) {
    InterfaceLanguage language(QStringLiteral("zh-Hant"));
    TableFolder folder;
    folder.write("zh-Hant", "T", "{\"soft\": \"軟體\"}");
    EXPECT_EQ(L10n::text("T", "soft", "软件"), QStringLiteral("軟體"));
    EXPECT_EQ(L10n::text("T", "other", "设置"), QStringLiteral("設置"));
}

TEST(LocalizedTest, FormatFillsInOrderAndNeverReadsPastItsValues) {
    const struct {
        QString text;
        QStringList values;
        QString out;
    } cases[] = {
        {"%lld / %lld", {"3", "200"}, "3 / 200"},
        {"「%@」 %lld", {"a", "1"}, "「a」 1"},
        {"%@ %@ %@", {"x"}, "x %@ %@"},             // a translation with placeholders to spare
        {"%@", {"%@ %lld", "y"}, "%@ %lld"},        // a value is never read as a placeholder
        {"100%% %@", {"z"}, "100% z"},
        {"%d %s %1 %", {"v"}, "%d %s %1 %"},         // unknown ones stay as written
        {"%ll", {"v"}, "%ll"},
        {"", {"v"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(L10n::format(c.text, c.values), c.out) << c.text.toStdString();
}

} // namespace
