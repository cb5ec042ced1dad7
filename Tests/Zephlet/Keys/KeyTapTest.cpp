#include "Zephlet/Keys/KeyTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Sim/SimKeyboard.h"
#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Zephlet/Keys/OwnEvent.h"

namespace {
using Platform::KeyEvent;
using Platform::TapEvent;
using Platform::Sim::SimKeyboard;

constexpr std::uint16_t A = 0, S = 1, V = 9;
} // namespace

class KeyTapTest : public SimTest {
protected:
    SimKeyboard& keyboard() { return sim().keyboard(); }
    // A tap that swallows every key it is asked about, counting the calls.
    std::unique_ptr<KeyTap> swallowingTap() {
        return KeyTap::make([this](const KeyEvent&) {
            ++asked;
            askedOn = std::this_thread::get_id();
            return true;
        });
    }
    std::atomic<int> asked{0};
    std::thread::id askedOn;
};

TEST_F(KeyTapTest, ATapNeverSwitchedOnLetsEveryKeyThrough) {
    auto tap = swallowingTap();
    ASSERT_TRUE(tap);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_TRUE(keyboard().type(SimKeyboard::keyDown(A, 0, QStringLiteral("a"))));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(keyboard().delivered().size(), 1u);
}

TEST_F(KeyTapTest, SwitchedOnItAsksOnItsOwnThreadAndDropsWhatIsSwallowed) {
    auto tap = swallowingTap();
    tap->switchOn();
    EXPECT_TRUE(tap->wanted());
    EXPECT_TRUE(tap->isEnabled());
    const KeyEvent a = SimKeyboard::keyDown(A, 0, QStringLiteral("a"));
    EXPECT_FALSE(keyboard().type(a));
    EXPECT_EQ(asked, 1);
    EXPECT_NE(askedOn, std::this_thread::get_id());
    ASSERT_EQ(keyboard().swallowed().size(), 1u);
    EXPECT_EQ(keyboard().swallowed()[0], a);
    // Key-ups never cost a callback.
    KeyEvent up = a;
    up.type = KeyEvent::Type::keyUp;
    EXPECT_TRUE(keyboard().type(up));
    EXPECT_EQ(asked, 1);

    tap->switchOff();
    EXPECT_TRUE(keyboard().type(a));
    EXPECT_EQ(asked, 1);
}

TEST_F(KeyTapTest, OnlyTheWholeTagMarksOwnEvents) {
    auto tap = swallowingTap();
    tap->switchOn();
    KeyEvent own = SimKeyboard::keyDown(A);
    own.userData = OwnEvent::tag;
    EXPECT_TRUE(keyboard().type(own));
    EXPECT_EQ(asked, 0);

    KeyEvent lookalike = own;
    lookalike.userData = (std::int64_t(1) << 32) | OwnEvent::tag;
    EXPECT_FALSE(keyboard().type(lookalike));
    EXPECT_EQ(asked, 1);
}

TEST_F(KeyTapTest, SwitchesItselfOnAgainAfterTheSystemDisablesIt) {
    CapturedLog log;
    auto tap = swallowingTap();
    tap->switchOn();
    keyboard().disableTap(TapEvent::Kind::disabledByTimeout);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_FALSE(keyboard().type(SimKeyboard::keyDown(A, 0, QStringLiteral("a"))));
    EXPECT_EQ(asked, 1);
    keyboard().disableTap(TapEvent::Kind::disabledByTimeout);
    keyboard().disableTap(TapEvent::Kind::disabledByUserInput);
    EXPECT_TRUE(tap->isEnabled());
    // One line per disable, and nothing about the keys typed.
    EXPECT_EQ(log.events(), QStringList({QStringLiteral("keytap_reenabled by=timeout"),
                                         QStringLiteral("keytap_reenabled by=timeout"),
                                         QStringLiteral("keytap_reenabled by=input")}));
}

TEST_F(KeyTapTest, ADisableAfterTheOwnerSwitchedItOffSticks) {
    CapturedLog log;
    auto tap = swallowingTap();
    tap->switchOn();
    tap->switchOff();
    keyboard().disableTap(TapEvent::Kind::disabledByTimeout);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_TRUE(keyboard().type(SimKeyboard::keyDown(A)));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(log.events().isEmpty());
}

TEST_F(KeyTapTest, RefusedWhenTheSystemGivesNoTap) {
    keyboard().setRefusesTaps(true);
    EXPECT_FALSE(swallowingTap());
}

TEST_F(KeyTapTest, TaggedRepostIsAKeyDownAndAKeyUp) {
    KeyEvent held = SimKeyboard::keyDown(S, Platform::KeyFlags::shift, QStringLiteral("S"));
    held.targetPid = 42;
    ASSERT_TRUE(KeyTap::repostTagged(held));
    const auto posted = keyboard().posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].type, KeyEvent::Type::keyDown);
    EXPECT_EQ(posted[1].type, KeyEvent::Type::keyUp);
    for (const KeyEvent& event : posted) {
        EXPECT_EQ(event.userData, std::int64_t(OwnEvent::tag));
        EXPECT_EQ(event.keyCode, S);
        EXPECT_EQ(event.flags, Platform::KeyFlags::shift);
        EXPECT_EQ(event.characters.toString(), QStringLiteral("S"));
        EXPECT_EQ(event.sourcePid, sim().desktop().currentProcessID());
    }
}

TEST_F(KeyTapTest, PostedKeystrokeAndItsFailure) {
    ASSERT_TRUE(KeyTap::postTaggedKey(V, Platform::KeyFlags::command));
    const auto posted = keyboard().posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].keyCode, V);
    EXPECT_EQ(posted[0].flags, Platform::KeyFlags::command);
    keyboard().setRefusesPosting(true);
    EXPECT_FALSE(KeyTap::postTaggedKey(V, Platform::KeyFlags::command));
    EXPECT_EQ(keyboard().posted().size(), 2u);
}
