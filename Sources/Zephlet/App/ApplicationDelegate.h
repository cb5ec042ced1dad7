#pragma once

// What the application object asks of its delegate.
class ApplicationDelegate {
public:
    enum class TerminateReply { terminateNow, terminateCancel };

    virtual ~ApplicationDelegate() = default;
    // Once, when the main loop has started.
    virtual void applicationDidFinishLaunching() = 0;
    // Asked once per quit before anything is torn down.
    virtual TerminateReply applicationShouldTerminate() = 0;
    // The last word before the process ends.
    virtual void applicationWillTerminate() = 0;
};
