#pragma once

// The recognition engines rest between uses: a started engine holds about
// 50 MiB with Chinese (four while large images are read, the strip
// readers' three ending a few seconds after the last), so after a quiet
// spell without a read or a warm-up they are ended on the reading thread
// and their memory goes back to the system; the next warm-up or read
// starts them again (well under a second each, started side by side).
// Main thread.
namespace EngineRest {

// Seconds without a read or a warm-up after which the engines end.
constexpr double kQuietSeconds = 30;

// A read or a warm-up has just finished: the quiet spell starts again.
void touch();

} // namespace EngineRest
