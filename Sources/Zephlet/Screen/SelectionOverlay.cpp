/*
 * Opens one selection window per screen and turns what those windows report into the overlay's own
 * callbacks. show() and showFixed() close what was open, make a view for each screen through
 * addView(), which wires its callbacks, and pass it to present(), which maps the window at once or
 * after a picture of the screen has arrived. A press that starts a selection makes its view the
 * active one and stops drawing on the others; unlock() undoes that. m_self guards callbacks
 * against a destroyed overlay, m_generation guards pending pictures against a closed one.
 */
#include "Zephlet/Screen/SelectionOverlay.h"

#include <QGuiApplication>

#include <cmath>

#include "Foundation/Async.h"
#include "Platform/Platform.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

// Over everything, panels included (the offscreen test platform cannot).
void raiseWindow(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window.raise();
}

} // namespace

SelectionOverlay::SelectionOverlay() : m_self(std::make_shared<SelectionOverlay*>(this)) {}

// Clearing *m_self comes first, so a callback or posted call that arrives during or after the
// deletion finds no overlay. Views already closed are no longer in m_views and are left to their
// deleteLater().
SelectionOverlay::~SelectionOverlay() {
    *m_self = nullptr;
    for (const Entry& entry : m_views)
        delete entry.view;
}

std::optional<Platform::Screen> SelectionOverlay::mouseScreen() {
    Platform::Screens& screens = Platform::screens();
    if (auto s = screens.screenContaining(screens.pointerLocation())) return s;
    return screens.mainScreen();
}

void SelectionOverlay::setAdjustable(bool on) {
    m_adjustable = on;
    if (m_activeView) m_activeView->setAdjustable(on);
}

// Takes a pointer to the member, not the function itself, so the callback set at the time of the
// call runs. Waiting a turn lets the view finish its event handler before the callback changes or
// closes the overlay.
void SelectionOverlay::post(std::function<void()> SelectionOverlay::*callback) {
    std::weak_ptr<SelectionOverlay*> self = m_self;
    Platform::scheduler().post([self, callback] {
        auto live = self.lock();
        if (live && *live) ((*live)->*callback)();
    });
}

SelectionView* SelectionOverlay::addView(const Platform::Screen& screen, std::optional<QImage> clipboardImage) {
    auto* view = new SelectionView();
    view->setClipboardImage(std::move(clipboardImage));
    std::weak_ptr<SelectionOverlay*> weak = m_self;
    // Runs f at once, and only while the overlay lives; that is why the lambdas below may capture
    // r by reference.
    auto with = [weak](auto&& f) {
        auto live = weak.lock();
        if (live && *live) f(**live);
    };
    // The other views stop drawing, so there is one selection across the screens. This view's own
    // hint needs no switching off: it is painted only without a selection.
    view->onBegin = [with, view] {
        with([view](SelectionOverlay& o) {
            o.m_activeView = view;
            for (const Entry& e : o.m_views) {
                if (e.view == view) {
                    o.m_activeScreen = e.screen;
                    continue;
                }
                e.view->setDrawingEnabled(false);
                e.view->setShowsHint(false);
            }
        });
    };
    view->onAbort = [with] { with([](SelectionOverlay& o) { o.unlock(); }); };
    view->onChange = [with, screen](QRectF r) { with([&](SelectionOverlay& o) { o.onChange(r, screen); }); };
    view->onSettle = [with, screen](QRectF r) { with([&](SelectionOverlay& o) { o.onSettle(r, screen); }); };
    view->onUndo = [with] { with([](SelectionOverlay& o) { o.onUndo(); }); };
    // The lock is lifted within the event, so another screen can be drawn on at once; the owner
    // hears of the reset a turn later.
    view->onReset = [with] {
        with([](SelectionOverlay& o) {
            o.unlock();
            o.post(&SelectionOverlay::onReset);
        });
    };
    view->onCancel = [with] { with([](SelectionOverlay& o) { o.post(&SelectionOverlay::onCancel); }); };
    view->onClipboard = [with] { with([](SelectionOverlay& o) { o.post(&SelectionOverlay::onClipboard); }); };
    view->onDone = [with] { with([](SelectionOverlay& o) { o.post(&SelectionOverlay::onDone); }); };
    view->onCopy = [with] { with([](SelectionOverlay& o) { o.post(&SelectionOverlay::onCopy); }); };
    view->onSave = [with] { with([](SelectionOverlay& o) { o.post(&SelectionOverlay::onSave); }); };
    // Not posted, because the view needs the answer before it decides what the click does. With
    // the overlay gone the answer is false and the click takes its usual course.
    view->interceptRightClick = [weak] {
        auto live = weak.lock();
        return live && *live ? (*live)->interceptRightClick() : false;
    };
    m_views.append({view, screen});
    return view;
}

void SelectionOverlay::present(SelectionView* view, const Platform::Screen& screen, bool takeKeyboard) {
    const bool translucent = Platform::windowOrder().compositing();
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    view->setAttribute(Qt::WA_TranslucentBackground, translucent);
    view->setAttribute(Qt::WA_NoSystemBackground, translucent);
    view->setWindowTitle(QStringLiteral("Zephlet selection"));
    view->setGeometry(Platform::Coordinates::toQt(screen.frame));
    auto map = [view, takeKeyboard] {
        view->show();
        raiseWindow(*view);
        if (takeKeyboard) {
            // An override-redirect window gets the X input focus this way.
            view->activateWindow();
            view->setFocus(Qt::OtherFocusReason);
        }
    };
    if (translucent) {
        map();
        return;
    }
    // Without a compositing manager the window would be opaque: it shows a
    // picture of the screen beneath, taken before it maps.
    const int generation = m_generation;
    std::weak_ptr<SelectionOverlay*> weak = m_self;
    // The values go in as parameters because a coroutine copies those into its frame. Captures
    // would live in the lambda object, which is gone when this statement ends, possibly before the
    // picture arrives.
    detach([](std::weak_ptr<SelectionOverlay*> weak, SelectionView* view, Platform::Screen screen, int generation,
              std::function<void()> map) -> Task<void> {
        const Platform::CaptureResult picture =
            co_await Platform::screenCapture().capture(screen.frame, screen, false);
        auto live = weak.lock();
        // close() moves the generation on and schedules the views for deletion, so view may be
        // used only while the number is unchanged: a picture requested at 4 is dropped once a
        // close has made it 5.
        if (!live || !*live || (*live)->m_generation != generation) co_return;
        // A failed picture still maps the window, just without a backdrop, so the selection can go
        // on.
        if (picture.ok()) view->setBackdrop(picture.image);
        map();
    }(weak, view, screen, generation, std::move(map)));
}

void SelectionOverlay::show(std::optional<QImage> clipboardImage) {
    close();
    m_adjustable = true;
    const std::optional<Platform::Screen> m = mouseScreen();
    const QList<Platform::Screen> screens = Platform::screens().screens();
    for (const Platform::Screen& screen : screens) {
        SelectionView* view = addView(screen, clipboardImage);
        view->resize(int(std::lround(screen.frame.width())), int(std::lround(screen.frame.height())));
        const bool hint = m && m->frame == screen.frame;
        view->setShowsHint(hint);
        present(view, screen, hint);
    }
}

// Keeps 24 points free on each side plus `reserve` below, and never enlarges. For bounds of 1920 x
// 1080, an image of 2000 x 1000 and a reserve of 100, the scale is min(932/1000, 1872/2000, 1) =
// 0.932, which gives 1864 x 932 at (28, 124): 24 points under the top, 124 above the bottom. An
// empty size gives an empty rectangle in the middle.
QRectF SelectionOverlay::fixedFrame(const QRectF& b, const QSizeF& size, double reserve) {
    const double midX = b.x() + b.width() / 2, midY = b.y() + b.height() / 2;
    if (!(size.width() > 0 && size.height() > 0)) return {midX, midY, 0, 0};
    const double availableW = b.width() - 48, availableH = b.height() - 48 - reserve;
    const double scale =
        std::min({std::max(availableH, 1.0) / size.height(), std::max(availableW, 1.0) / size.width(), 1.0});
    const double w = std::max(double(std::lround(size.width() * scale)), 1.0);
    const double h = std::max(double(std::lround(size.height() * scale)), 1.0);
    return {double(std::lround(midX - w / 2)), double(std::lround(midY - h / 2 + reserve / 2)), w, h};
}

std::optional<SelectionOverlay::Placement> SelectionOverlay::showFixed(const QImage& image, const QSizeF& size,
                                                                       double reserve) {
    close();
    m_adjustable = false;
    const std::optional<Platform::Screen> m = mouseScreen();
    if (!m) return std::nullopt;
    std::optional<Placement> result;
    const QList<Platform::Screen> screens = Platform::screens().screens();
    for (const Platform::Screen& screen : screens) {
        SelectionView* view = addView(screen, std::nullopt);
        // Sized here already, because fixedFrame() needs the view's bounds before present() sets
        // the geometry.
        view->resize(int(std::lround(screen.frame.width())), int(std::lround(screen.frame.height())));
        view->setDrawingEnabled(false);
        const bool isPointerScreen = screen.frame == m->frame;
        if (isPointerScreen) {
            const QRectF r = fixedFrame(view->bounds(), size, reserve);
            view->setFixedImage(image);
            view->setAdjustable(false);
            view->setSelection(r);
            // No press starts this selection, so onBegin does not run and the active view and
            // screen are set here.
            m_activeView = view;
            m_activeScreen = screen;
            result = Placement{r, screen};
        }
        present(view, screen, isPointerScreen);
    }
    return result;
}

// Hiding keeps the views, their selections and the generation, unlike close(). On return the
// keyboard goes to the active view, if there is one.
void SelectionOverlay::setHidden(bool hidden) {
    for (const Entry& e : m_views) {
        if (hidden) {
            e.view->hide();
        } else {
            e.view->show();
            raiseWindow(*e.view);
        }
    }
    if (!hidden && m_activeView) {
        m_activeView->activateWindow();
        m_activeView->setFocus(Qt::OtherFocusReason);
    }
}

// Can run inside a view's own event handler, since onSettle is called directly, so the views are
// hidden now and deleted later. Clearing m_activeView keeps it from pointing at a deleted view.
void SelectionOverlay::close() {
    ++m_generation;
    const QList<Entry> views = std::exchange(m_views, {});
    for (const Entry& e : views) {
        e.view->hide();
        e.view->deleteLater();
    }
    m_activeView = nullptr;
    m_activeScreen.reset();
}

// Returns to free selection after an abort or a reset. The reporting view has already cleared its
// own selection, so none is touched here; hints switched off in onBegin stay off.
void SelectionOverlay::unlock() {
    m_activeView = nullptr;
    m_activeScreen.reset();
    m_adjustable = true;
    for (const Entry& e : m_views) {
        e.view->setDrawingEnabled(true);
        e.view->setAdjustable(true);
    }
}
