/*
 * Checks that Text::cleanForDocument drops control characters and bidirectional embeddings and
 * overrides but keeps tabs, line feeds and the characters just outside the removed ranges, which
 * would expose a range drawn too wide.
 */
#include "Zephlet/Text/CleanForDocument.h"

#include <gtest/gtest.h>

namespace {

// Appending unit by unit makes NUL part of the text, where a constructor that reads up to a
// terminator would stop. A character outside the basic plane would have to be passed as its two
// surrogates.
QString withChars(std::initializer_list<char16_t> units) {
    QString out;
    for (char16_t u : units)
        out.append(QChar(u));
    return out;
}

TEST(CleanForDocumentTest, RemovesControlsAndBidiOverridesOnly) {
    struct Case {
        const char* what;
        QString text;
        QString cleaned;
    } cases[] = {
        {"plain text stays", u"Hallo Welt"_qs, u"Hallo Welt"_qs},
        {"line feed and tab stay", u"a\tb\nc"_qs, u"a\tb\nc"_qs},
        {"CR LF becomes LF", u"one\r\ntwo\r\n"_qs, u"one\ntwo\n"_qs},
        {"a bare CR goes", u"one\rtwo\r"_qs, u"onetwo"_qs},
        {"NUL and other C0", u"a"_qs + withChars({0, 1, 7, 8, 0x0B, 0x0C, 0x1B, 0x1F}) + u"b"_qs, u"ab"_qs},
        {"DEL and C1", u"a"_qs + withChars({0x7F, 0x80, 0x85, 0x9B, 0x9F}) + u"b"_qs, u"ab"_qs},
        {"embeddings and overrides", withChars({0x202A, 0x202B, 0x202C, 0x202D, 0x202E}) + u"abc"_qs, u"abc"_qs},
        // Marks and isolates do no harm and stay, as do the characters
        // just outside the removed ranges.
        {"neighbours stay", withChars({0x200E, 0x200F, 0x2029, 0x202F, 0x2066, 0x2069, 0xA0, 0x20, 0x7E}),
         withChars({0x200E, 0x200F, 0x2029, 0x202F, 0x2066, 0x2069, 0xA0, 0x20, 0x7E})},
        {"characters outside the basic plane stay whole", u"😀"_qs + QChar(0) + u"𝄞"_qs, u"😀𝄞"_qs},
        {"nothing but removed characters", withChars({0, 0x0D, 0x202E, 0x85}), QString()},
        {"empty", QString(), QString()},
    };
    // A null and an empty QString compare equal, so the rows that expect nothing accept either.
    for (const Case& c : cases)
        EXPECT_EQ(Text::cleanForDocument(c.text), c.cleaned) << c.what;
}

} // namespace
