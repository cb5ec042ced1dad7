#include "Zephlet/Screen/CaptureToast.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Painting/OverlayFlags.h"

namespace CaptureToast {

namespace {

constexpr double kRadius = 10;

QPainterPath outline(const QSizeF& size) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(), size), kRadius, kRadius);
    return shape;
}

class Toast final : public QWidget {
public:
    explicit Toast(bool translucent) : m_translucent(translucent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without translucency the plate would be mixed with the window's
        // own grey: drawn solid, inside the shape the window is cut to.
        painter.fillPath(outline(size()), QColor::fromRgbF(0.1f, 0.1f, 0.1f, m_translucent ? 0.88f : 1.0f));
    }
    void resizeEvent(QResizeEvent*) override {
        // Without a compositing manager the corners are cut from the
        // window itself, as the overlays are, or they show as grey squares.
        if (!m_translucent) setMask(QRegion(outline(size()).toFillPolygon().toPolygon()));
    }

private:
    bool m_translucent;
};

QPointer<QWidget>& shown() {
    static QPointer<QWidget> toast;
    return toast;
}

} // namespace

QWidget* current() { return shown().data(); }

QRectF frame(const QSizeF& size) {
    Platform::Screens& screens = Platform::screens();
    std::optional<Platform::Screen> screen = screens.screenContaining(screens.pointerLocation());
    if (!screen) screen = screens.mainScreen();
    const QRectF area = screen ? screen->visibleFrame : QRectF(0, 0, 800, 600);
    return {double(std::lround(area.center().x() - size.width() / 2)),
            double(std::lround(area.center().y() - size.height() / 2)), size.width(), size.height()};
}

void show(const QString& text, double seconds) {
    if (QWidget* old = shown().data()) {
        old->hide();
        old->deleteLater();
    }
    const bool translucent = Platform::windowOrder().compositing();
    auto* toast = new Toast(translucent);
    OverlayFlags::apply(*toast, translucent);
    auto* label = new QLabel(text, toast);
    QFont font = label->font();
    font.setPointSizeF(14);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    label->adjustSize();
    label->move(16, 10);
    const QSizeF size(label->width() + 32, label->height() + 20);
    toast->setGeometry(Platform::Coordinates::toQt(frame(size)));
    toast->show();
    shown() = toast;
    QPointer<QWidget> mine = toast;
    Platform::scheduler().after(seconds, [mine] {
        if (mine && shown().data() == mine.data()) {
            mine->hide();
            mine->deleteLater();
            shown() = nullptr;
        }
    });
}

} // namespace CaptureToast
