// A key posted again as the user typed it: the keyboard-map reading and the
// plan (pure), and the whole post through XTest when the benchmark runs on
// an X display (QT_QPA_PLATFORM=xcb with DISPLAY set, e.g. under Xvfb with
// "setxkbmap us,ru"). A post must stay at 1 ms or less.
#include <benchmark/benchmark.h>

#include "Platform/KeyEvent.h"
#include "Platform/Linux/RepostPlan.h"
#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XTestKeys.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Linux/XkbKeymap.h"

namespace {

using namespace Platform;
using namespace Platform::Linux;

void BM_KeyReadAndRepostPlan(benchmark::State& state) {
    const auto keymap = XkbKeymap::fromNames("us,ru");
    if (!keymap) {
        state.SkipWithError("no XKB data (xkb-data)");
        return;
    }
    const std::vector<XcbKeyboardMap::ModifierKey> modifiers = {{50, 1}, {62, 1}, {37, 4}, {64, 8}, {133, 64}, {92, 128}};
    KeyboardNow now;
    now.down[50 / 8] |= 1u << (50 % 8); // Shift held
    const std::uint16_t typedState = XkbKeymap::stateWord(0, 1);
    for (auto _ : state) {
        const KeyEvent key = X11Keys::keyEventFor(keymap->typed(42, typedState), 42, typedState);
        const RepostPlan plan = planRepost(std::uint16_t(key.nativeState), XkbKeymap::groupOf(typedState), modifiers,
                                           now, 2 | 16);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_KeyReadAndRepostPlan);

// One key-down and key-up posted as typed in the second group with a
// modifier held: the keys-down and group query, the plan, XTest, and the
// round trip that makes sure the server took them.
void BM_XTestRepost(benchmark::State& state) {
    if (!qtXcbConnection()) {
        state.SkipWithError("needs an X display (QT_QPA_PLATFORM=xcb)");
        return;
    }
    XTestKeys keys;
    KeyEvent key;
    key.keyCode = 5;
    key.nativeKey = 42;
    key.nativeState = XkbKeymap::stateWord(0, 1);
    key.userData = XTestKeys::programTag;
    for (auto _ : state) {
        key.type = KeyEvent::Type::keyDown;
        const bool down = keys.post(key);
        key.type = KeyEvent::Type::keyUp;
        const bool up = keys.post(key);
        if (!down || !up) {
            state.SkipWithError("XTest refused the key");
            return;
        }
    }
}
BENCHMARK(BM_XTestRepost)->Unit(benchmark::kMicrosecond);

} // namespace
