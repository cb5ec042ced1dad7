#pragma once

// The box laid over a chat application's input area. Stand-in until the
// paste box arrives: it has no window and never shows.
class PasteBoxPanel {
public:
    bool isVisible() const { return false; }
};
