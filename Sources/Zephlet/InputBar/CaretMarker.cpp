#include "Zephlet/InputBar/CaretMarker.h"

#include <QPainter>

#include "Platform/Platform.h"
#include "Zephlet/InputBar/CaretRules.h"

// A tool tip's window is never activated, on any platform: showing the
// marker must not take the keyboard from the bar it marks for (Qt's
// offscreen platform activates other shown windows, refusing or not).
CaretMarker::CaretMarker()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(2, 16);
}

CaretMarker::~CaretMarker() { m_blink.cancel(); }

void CaretMarker::show(const std::optional<QRectF>& caret) {
    if (const auto frame = CaretRules::markerFrame(caret)) {
        if (shownAt != frame) {
            setGeometry(Platform::Coordinates::toQt(*frame));
            shownAt = frame;
            restartBlink();
        }
        if (!isVisible()) {
            QWidget::show();
            raise();
            restartBlink();
        }
        return;
    }
    if (isVisible() || shownAt) {
        hide();
        m_blink.cancel();
        shownAt.reset();
    }
}

void CaretMarker::restartBlink() {
    m_blink.cancel();
    m_lit = true;
    update();
    if (reduceMotion()) return;
    // Two discrete phases, switched rather than faded.
    m_blink = Platform::scheduler().every(kBlink / 2, [this] {
        m_lit = !m_lit;
        update();
    });
}

void CaretMarker::paintEvent(QPaintEvent*) {
    if (!m_lit) return;
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Text));
}
