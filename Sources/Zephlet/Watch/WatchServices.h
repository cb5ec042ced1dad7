#pragma once

class WatchPipeline;

// The program's services for a watch pipeline: the online translation
// (paragraphs counted as watch use, the texts' "⟦n⟧" placeholders kept,
// results streamed as they come), the on-device translation
// (WatchLocalTranslation), the relay warm-up, the native language from
// the settings and the fingerprint of the glossary's kept terms. Both
// translators use only the kept terms of the glossary in use, read anew
// at every call; fixed translations are not applied to other windows.
// A pipeline made without this call translates nothing (tests, tools).
namespace WatchServices {

void install(WatchPipeline& pipeline);

} // namespace WatchServices
