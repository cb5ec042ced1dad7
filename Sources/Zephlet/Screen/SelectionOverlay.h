#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Screens.h"

class SelectionView;

// Covers every screen with one borderless, override-redirect window while
// a screen translation selects its region, and gathers what the selection
// views report into one set of callbacks. Free selection: the user drags a
// rectangle on any screen; the pointer's screen shows the hint and takes
// the keyboard. Fixed image: an image is shown fitted and centred on the
// pointer's screen as a selection that cannot move.
//
// Rectangles are in the view's coordinates (points, origin at that
// screen's bottom-left corner, y up); adding the screen frame's origin
// gives global ones. Without a compositing manager each window shows a
// picture of its screen taken (without our windows) just before it maps,
// under the same dimming, so it looks as it does translucent.
class SelectionOverlay {
public:
    SelectionOverlay();
    ~SelectionOverlay();
    SelectionOverlay(const SelectionOverlay&) = delete;
    SelectionOverlay& operator=(const SelectionOverlay&) = delete;

    // Within the event that caused them:
    std::function<void(QRectF, Platform::Screen)> onChange = [](QRectF, Platform::Screen) {};
    std::function<void(QRectF, Platform::Screen)> onSettle = [](QRectF, Platform::Screen) {};
    std::function<void()> onUndo = [] {};
    std::function<bool()> interceptRightClick = [] { return false; };
    // On the next turn of the main loop, after the event was handled:
    std::function<void()> onReset = [] {};
    std::function<void()> onClipboard = [] {};
    std::function<void()> onCancel = [] {};
    std::function<void()> onDone = [] {};
    std::function<void()> onCopy = [] {};
    std::function<void()> onSave = [] {};

    struct Entry {
        SelectionView* view = nullptr;
        Platform::Screen screen;
    };
    const QList<Entry>& views() const { return m_views; }
    SelectionView* activeView() const { return m_activeView; }
    std::optional<Platform::Screen> activeScreen() const { return m_activeScreen; }
    bool isOpen() const { return !m_views.isEmpty(); }

    bool adjustable() const { return m_adjustable; }
    void setAdjustable(bool on);

    // Opens free selection on every screen; `clipboardImage` offers V.
    void show(std::optional<QImage> clipboardImage);
    // Opens the fixed-image mode; the rectangle and screen it shows the
    // image at, or nothing without a screen.
    struct Placement {
        QRectF rect;
        Platform::Screen screen;
    };
    std::optional<Placement> showFixed(const QImage& image, const QSizeF& size, double reserve);
    void setHidden(bool hidden);
    void close();

    // Where a fixed image of `size` points goes in `bounds`, `reserve`
    // points kept free below it.
    static QRectF fixedFrame(const QRectF& bounds, const QSizeF& size, double reserve);
    // The screen under the pointer, else the main screen.
    static std::optional<Platform::Screen> mouseScreen();

private:
    SelectionView* addView(const Platform::Screen& screen, std::optional<QImage> clipboardImage);
    void present(SelectionView* view, const Platform::Screen& screen, bool takeKeyboard);
    void unlock();
    void post(std::function<void()> SelectionOverlay::*callback);

    QList<Entry> m_views;
    SelectionView* m_activeView = nullptr;
    std::optional<Platform::Screen> m_activeScreen;
    bool m_adjustable = true;
    int m_generation = 0;
    // Callbacks of the views find the overlay through this; it empties
    // when the overlay goes.
    std::shared_ptr<SelectionOverlay*> m_self;
};
