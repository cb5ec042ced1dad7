#pragma once

// Asks the program to end as its Quit command does. Services below the
// application object (keep-alive, the status menu) call this instead of
// reaching up to the application; the application installs the handler.
namespace Termination {

using Handler = void (*)();

// Main thread; null removes it.
void setHandler(Handler handler);

// Runs the handler, or ends the main loop with status 0 when none is set.
void request();

} // namespace Termination
