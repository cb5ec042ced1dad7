#pragma once

#include <cstdint>

// The program's own-event tag: a fixed four-character code. Every key event
// the program synthesises carries it in the event's user-data field, so the
// key tap lets it pass untouched; the global hot keys carry it as their
// signature.
namespace OwnEvent {

inline constexpr std::uint32_t tag = ('Z' << 24) | ('p' << 16) | ('h' << 8) | 'l';

// The whole 64-bit field must equal the tag: a value that matches only in
// its low 32 bits is somebody else's.
inline constexpr bool isOwn(std::int64_t userData) { return userData == std::int64_t(tag); }

} // namespace OwnEvent
