#pragma once

namespace Platform {
class Pasteboard;
}

// The screen-translation session. Stand-in until screen translation
// arrives: nothing starts, and nothing waits for a permission.
class ScreenTranslator {
public:
    static ScreenTranslator& shared();

    // Starts a screen-region translation (the selection overlay).
    void begin() {}
    // Resumes a translation that waited for the screen-capture permission.
    void resumeAfterPermissionIfNeeded() {}
    // Translates the image on `pasteboard`.
    void translateClipboardImage(Platform::Pasteboard& pasteboard) { (void)pasteboard; }
};
