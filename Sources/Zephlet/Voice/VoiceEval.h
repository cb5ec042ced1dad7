#pragma once

// `zephlet --voice-eval FILE.wav [--voice-language ID]`: runs a recorded
// clip through the dictation path (the file as the microphone, the capture,
// the converter, the engine choice and the engine) and prints every partial
// text as "~ <text>" and the final one as "= <text>" on standard output.
namespace VoiceEval {

// -1 when the arguments ask for no evaluation; else the exit status: 0
// with text, 1 with none, 2 for a file it cannot read or a language it
// cannot recognise.
int runIfAsked(int argc, char** argv);

} // namespace VoiceEval
