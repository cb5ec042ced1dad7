/*
 * Asks for language names in a given display language, so en reads 英语 in Chinese; an underscore in
 * the identifier works like a hyphen, and an identifier that cannot be read comes back unchanged
 * instead of giving an empty name.
 */
#include <gtest/gtest.h>

#include "Zephlet/Text/LanguageName.h"

namespace {

TEST(LanguageNameTest, NamesALanguageInAnother) {
    struct Case {
        const char* identifier;
        const char* display;
        QString name;
    };
    const Case cases[] = {
        {"en", "zh-Hans", QStringLiteral("英语")},
        {"zh-Hans", "en", QStringLiteral("Chinese (Simplified)")},
        {"ja", "en", QStringLiteral("Japanese")},
        {"en_GB", "en", QStringLiteral("English (United Kingdom)")},
        // Unreadable: the identifier stands.
        {"", "en", QString()},
        {"!!", "en", QStringLiteral("!!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(LanguageName::in(QString::fromUtf8(c.identifier), QString::fromUtf8(c.display)), c.name);
    }
}

} // namespace
