#pragma once

#include <cstdint>

namespace SingleLayer {

// Follows an input-method composition (pinyin, kana and the like) from the
// raw key-downs alone, since the key tap cannot ask the input method. While
// a composition runs, letters do not reach the field as text yet and
// Return or Escape belong to the input method.
struct KeyStream {
    bool composing = false;
    // Letters typed into the current composition, less the Deletes since.
    int letters = 0;

    bool operator==(const KeyStream&) const = default;

    // Whether `keyCode` is one of the 26 letter keys of the ANSI layout.
    static bool isLetterCode(int keyCode);

    // Updates the stream for one key-down. `imeComposes`: the current input
    // source is an input method rather than a plain layout. Allocates
    // nothing.
    void feed(int keyCode, std::uint64_t flags, bool imeComposes);
    void reset() { *this = KeyStream{}; }
};

} // namespace SingleLayer
