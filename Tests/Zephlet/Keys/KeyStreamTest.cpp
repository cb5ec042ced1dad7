#include "Zephlet/Keys/KeyStream.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/KeyEvent.h"

namespace {
using SingleLayer::KeyStream;
namespace Flags = Platform::KeyFlags;

struct Key {
    int code;
    std::uint64_t flags = 0;
};

constexpr int A = 0, S = 1, D = 2, ONE = 18, LEFT_BRACKET = 33, EQUALS = 24, QUOTE = 39, DELETE = 51, RETURN = 36,
              SPACE = 49, ESCAPE = 53, TAB = 48, LEFT = 123, UP = 126, HOME = 115, END = 119, PAGE_UP = 116,
              PAGE_DOWN = 121, SHIFT = 56, COMMAND = 55, OPTION = 58, FN = 63;

KeyStream feedAll(const std::vector<Key>& keys, bool ime = true, KeyStream stream = {}) {
    for (const Key& key : keys) stream.feed(key.code, key.flags, ime);
    return stream;
}

KeyStream composing(int letters) { return KeyStream{true, letters}; }
} // namespace

TEST(KeyStreamTest, FollowsCompositionsByRule) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        KeyStream expected;
    };
    const std::vector<Case> cases = {
        {"letters start and grow a composition", {{A}, {S}, {D}, {A}, {S}}, composing(5)},
        {"command or control leave it alone", {{A}, {S}, {A, Flags::command}, {S, Flags::control}}, composing(2)},
        {"option with a letter ends it", {{A}, {S}, {A, Flags::option}}, {}},
        {"shift with a letter counts as a letter", {{A}, {S, Flags::shift}}, composing(2)},
        {"[ = ' keep a running composition", {{A}, {LEFT_BRACKET}, {EQUALS}, {QUOTE}}, composing(1)},
        {"[ does not start one", {{LEFT_BRACKET}}, {}},
        {"delete shrinks it", {{A}, {S}, {DELETE}}, composing(1)},
        {"delete without a composition changes nothing", {{DELETE}, {DELETE}}, {}},
        {"space ends it", {{A}, {SPACE}}, {}},
        {"return ends it", {{A}, {RETURN}}, {}},
        {"a digit ends it", {{A}, {ONE}}, {}},
        {"escape ends it", {{A}, {ESCAPE}}, {}},
        {"tab ends it", {{A}, {TAB}}, {}},
        {"navigation and modifier keys leave it alone",
         {{A}, {LEFT}, {UP}, {HOME}, {END}, {PAGE_UP}, {PAGE_DOWN}, {SHIFT}, {COMMAND}, {OPTION}, {FN}},
         composing(1)},
    };
    for (const Case& c : cases) EXPECT_EQ(feedAll(c.keys), c.expected) << c.name;
}

TEST(KeyStreamTest, DeletesEndTheCompositionOnTheLastLetter) {
    KeyStream stream = feedAll({{A}, {S}, {D}, {A}, {S}});
    for (int left = 4; left >= 1; --left) {
        stream.feed(DELETE, 0, true);
        EXPECT_EQ(stream, composing(left));
    }
    stream.feed(DELETE, 0, true);
    EXPECT_EQ(stream, KeyStream{});
    stream.feed(DELETE, 0, true); // a sixth changes nothing
    EXPECT_EQ(stream, KeyStream{});
}

TEST(KeyStreamTest, PlainLayoutKeepsTheStreamReset) {
    // Whatever was believed before, a source that does not compose resets.
    for (int code : {A, LEFT_BRACKET, DELETE, LEFT, SHIFT, RETURN}) {
        EXPECT_EQ(feedAll({{code}}, false, composing(3)), KeyStream{}) << code;
        EXPECT_EQ(feedAll({{code, Flags::command}}, false, composing(3)), KeyStream{}) << code;
    }
}

TEST(KeyStreamTest, LetterCodesAreTheAnsiLetters) {
    int letters = 0;
    for (int code = -1; code < 200; ++code) letters += KeyStream::isLetterCode(code);
    EXPECT_EQ(letters, 26);
    for (int code : {0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6})
        EXPECT_TRUE(KeyStream::isLetterCode(code)) << code;
    EXPECT_FALSE(KeyStream::isLetterCode(10)); // the § key sits between the letters
}
