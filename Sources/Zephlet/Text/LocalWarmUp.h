#pragma once

// Starting the on-device engine ahead of a translation of screen text,
// never at launch: its programs hold about 100 MiB and rest after quiet
// minutes. A screen translation or a watch warms the direction screen text
// is mostly read in (the foreign language into the native one) while the
// user still selects; the reader's warm-up calls it. Main thread.
namespace LocalWarmUp {

// Prepares the foreign language into the native one (from the settings);
// a direction the device cannot translate fails quietly.
void forScreenText();

} // namespace LocalWarmUp
