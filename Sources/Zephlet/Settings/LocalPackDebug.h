#pragma once

class LocalPackModel;

// "--pack-download" (with "--settings"): prints what the language-pack
// row shows on standard output as it changes ("pack: download",
// "pack: installed", "pack: command sudo apt install ..."), presses its
// download button once, and once the pair is installed prints the
// device's translation of "Hello" ("→ " and the text), so a script can
// follow an installation end to end.
namespace LocalPackDebug {
void follow(LocalPackModel* model);
} // namespace LocalPackDebug
