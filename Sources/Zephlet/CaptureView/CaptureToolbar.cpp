/*
 * Builds, lays out and paints the capture's button bar, and places a small tip bubble next to an
 * anchor. The bar creates its buttons once, from groups of items, and passes their clicks and
 * hovers on through onAction and onHover. Selection and disabling are pushed into flags on the
 * buttons, which only repaint, while a status change lays the whole bar out again because the text
 * stands before the buttons and widens it. The tip is placed in coordinates whose y grows upward
 * and is flipped to Qt's downward y when shown.
 */
#include "Zephlet/CaptureView/CaptureToolbar.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/CaptureView/CaptureBarChrome.h"
#include "Zephlet/CaptureView/CaptureGeometry.h"
#include "Zephlet/Views/Symbol.h"

using Item = CaptureToolbar::Item;

namespace {

const QString kTable = QStringLiteral("Capture");
constexpr int kSymbolSize = 15;

struct ItemFacts {
    const char* name;
    const char* symbol;
    const char* chinese;
};

// The item's number is the index, so the rows must keep the order of Item's cases. A case added or
// moved on one side only would give wrong names or read past the table.
const ItemFacts& facts(Item item) {
    // l10n-entries: Capture capture.tool.
    static const ItemFacts table[] = {
        {"rectangle", "rectangle", "矩形"},
        {"ellipse", "circle", "椭圆"},
        {"arrow", "arrow.up.right", "箭头"},
        {"pen", "pencil.tip", "画笔"},
        {"mosaic", "checkerboard.rectangle", "马赛克"},
        {"annotateText", "character", "文字"},
        {"undo", "arrow.uturn.backward", "撤销"},
        {"text", "text.viewfinder", "提取文字"},
        {"translate", "translate", "翻译"},
        {"copy", "doc.on.doc", "复制"},
        {"save", "square.and.arrow.down", "保存"},
        {"pin", "pin", "钉在桌面"},
        {"cancel", "xmark", "取消"},
        {"done", "checkmark", "完成"},
    };
    return table[int(item)];
}

QFont sized(QFont font, double points, QFont::Weight weight) {
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Rounds instead of cutting off: 0.92 * 255 is 234.6 and gives 235.
QColor white(double alpha) { return QColor(255, 255, 255, int(std::lround(alpha * 255))); }

QPixmap symbolPixmap(Item item, const QColor& tint, qreal ratio) {
    return Symbol::pixmapFromFile(QStringLiteral(":/icons/capture/") + CaptureToolbar::symbol(item) +
                                      QStringLiteral(".svg"),
                                  tint, kSymbolSize, ratio);
}

// One button of the bar: it fires on a release inside it, reports hover
// even while disabled, and draws its symbol (and for done its title).
class CaptureToolButton final : public QWidget {
public:
    CaptureToolButton(Item item, QWidget* parent) : QWidget(parent), m_item(item) {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setAccessibleName(CaptureToolbar::title(item));
        // Built from the fixed case name, so unlike the accessible title it does not change with
        // the language.
        setObjectName(QStringLiteral("capture.tool.") + CaptureToolbar::caseName(item));
    }
    std::function<void()> onClick = [] {};
    std::function<void(bool)> onHover = [](bool) {};
    bool isOn = false;
    bool isEnabledItem = true;

    // Adds margin 9, symbol, gap 4, title and margin 9: a title 40 wide gives 9 + 15 + 4 + 40 + 9
    // = 77. paintEvent() uses the same numbers, so change both together.
    static int doneWidth(const QWidget& widget) {
        const QPixmap symbol = symbolPixmap(Item::done, Qt::white, 1);
        const double symbolWidth = symbol.isNull() ? 16 : kSymbolSize;
        const QFontMetricsF metrics(sized(widget.font(), 13, QFont::Medium));
        return int(std::ceil(9 + symbolWidth + 4 + metrics.horizontalAdvance(CaptureToolbar::title(Item::done)) + 9));
    }

protected:
    QColor tint() const {
        // The order matters: disabled wins over on, and on wins over the accent colour of done.
        if (!isEnabledItem) return white(0.3);
        if (isOn) return Qt::white;
        if (m_item == Item::done) return palette().color(QPalette::Highlight);
        return white(0.92);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        QColor accent = palette().color(QPalette::Highlight);
        if (isOn) {
            accent.setAlphaF(0.35f);
            painter.fillPath(shape, accent);
        }
        // Painted over the accent fill, so an item that is on still shows hover and press. Press
        // wins over hover, and a disabled item shows neither.
        if (isEnabledItem && (m_pressed || m_hovering)) painter.fillPath(shape, white(m_pressed ? 0.2 : 0.12));
        const QPixmap symbol = symbolPixmap(m_item, tint(), devicePixelRatioF());
        const double symbolWidth = symbol.isNull() ? 16 : kSymbolSize;
        if (!symbol.isNull()) {
            // Rounding keeps the symbol on whole coordinates: in a button 32 wide, (32 - 15) * 0.5
            // = 8.5 becomes 9.
            const double x = m_item == Item::done ? 9 : std::round((width() - kSymbolSize) * 0.5);
            painter.drawPixmap(QPointF(x, std::round((height() - kSymbolSize) * 0.5)), symbol);
        }
        if (m_item == Item::done) {
            painter.setFont(sized(font(), 13, QFont::Medium));
            painter.setPen(tint());
            // The 13 is the left margin 9 plus the gap 4, so the title starts at 28 after a symbol
            // 15 wide.
            painter.drawText(QRectF(symbolWidth + 13, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                             CaptureToolbar::title(m_item));
        }
    }
    void enterEvent(QEnterEvent*) override {
        m_hovering = true;
        update();
        onHover(true);
    }
    void leaveEvent(QEvent*) override {
        m_hovering = false;
        m_pressed = false;
        update();
        onHover(false);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept(); // right presses too: nothing reaches the selection
        if (event->button() != Qt::LeftButton) return;
        m_pressed = isEnabledItem;
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            // Dragging out and back in only switches the pressed look; the release decides about
            // the click.
            m_pressed = isEnabledItem && rect().contains(event->position().toPoint());
            update();
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it, so the position has to be tested.
        const bool inside = rect().contains(event->position().toPoint());
        m_pressed = false;
        update();
        // Runs last, so nothing here touches the button after the callback.
        if (isEnabledItem && inside) onClick();
    }

private:
    Item m_item;
    bool m_hovering = false;
    bool m_pressed = false;
};

// A small ring that turns while a status is busy (on the program's
// scheduler, so virtual time drives it in tests).
class Spinner final : public QWidget {
public:
    using QWidget::QWidget;
    int angle = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.8), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree; a span of 270 degrees leaves a quarter
        // of the ring open, which makes the turning visible.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), angle * 16, 270 * 16);
    }
};

} // namespace

QString CaptureToolbar::caseName(Item item) { return QString::fromLatin1(facts(item).name); }
QString CaptureToolbar::symbol(Item item) { return QString::fromLatin1(facts(item).symbol); }
QString CaptureToolbar::title(Item item) {
    return L10n::text(kTable, QStringLiteral("capture.tool.") + caseName(item), QString::fromUtf8(facts(item).chinese));
}

std::optional<AnnotationTool> CaptureToolbar::tool(Item item) {
    // The cast relies on the items up to annotateText having the same numbers as the
    // AnnotationTool cases; forTool() relies on it in the other direction.
    if (int(item) <= int(Item::annotateText)) return AnnotationTool(int(item));
    return std::nullopt;
}

Item CaptureToolbar::forTool(AnnotationTool tool) { return Item(int(tool)); }

QList<Item> CaptureToolbar::annotationItems() {
    return {Item::rectangle, Item::ellipse, Item::arrow, Item::pen, Item::mosaic, Item::annotateText, Item::undo};
}

CaptureToolbar::CaptureToolbar(bool annotations, QWidget* parent) : QWidget(parent) {
    m_groups = {annotations ? annotationItems() : QList<Item>{}, {Item::text, Item::translate},
                {Item::copy, Item::save, Item::pin}, {Item::cancel, Item::done}};
    setAccessibleName(QStringLiteral("capture.toolbar"));
    int nonEmpty = 0;
    for (const QList<Item>& group : m_groups) {
        nonEmpty += !group.isEmpty();
        for (Item item : group) {
            auto* button = new CaptureToolButton(item, this);
            // The callbacks are looked up on the bar when the event comes, so they may be assigned
            // after construction.
            button->onClick = [this, item] { onAction(item); };
            button->onHover = [this, item](bool in) { onHover(in ? std::optional<Item>(item) : std::nullopt); };
            m_buttons[item] = button;
        }
    }
    // One separator goes between neighbouring non-empty groups: four groups with annotations need
    // three, three groups without them need two.
    for (int i = 0; i + 1 < nonEmpty; ++i)
        m_separators.append(new QWidget(this));
    for (QWidget* separator : m_separators) {
        // A plain QWidget paints no background by itself; with auto-fill, the Window colour
        // becomes the line.
        separator->setAutoFillBackground(true);
        QPalette p = separator->palette();
        p.setColor(QPalette::Window, white(0.18));
        separator->setPalette(p);
    }
    m_statusLabel = new QLabel(this);
    m_statusLabel->setFont(sized(font(), 12, QFont::Normal));
    QPalette lp = m_statusLabel->palette();
    lp.setColor(QPalette::WindowText, white(0.8));
    m_statusLabel->setPalette(lp);
    m_statusLabel->hide();
    m_spinner = new Spinner(this);
    m_spinner->hide();
    layoutItems();
}

// The tick holds a bare pointer to the spinner, a child that is deleted after this body, so it has
// to stop first.
CaptureToolbar::~CaptureToolbar() { m_spin.cancel(); }

QWidget* CaptureToolbar::button(Item item) const {
    const auto it = m_buttons.find(item);
    return it == m_buttons.end() ? nullptr : it->second;
}

std::optional<QRect> CaptureToolbar::buttonFrame(Item item) const {
    QWidget* b = button(item);
    if (!b) return std::nullopt;
    return b->geometry();
}

// Replaces the whole selection: a button whose item is not in the set is switched off.
void CaptureToolbar::setSelected(const QSet<Item>& items) {
    m_selected = items;
    for (const auto& [item, widget] : m_buttons) {
        auto* b = static_cast<CaptureToolButton*>(widget);
        b->isOn = items.contains(item);
        b->update();
    }
}

void CaptureToolbar::setDisabled(const QSet<Item>& items) {
    m_disabled = items;
    for (const auto& [item, widget] : m_buttons) {
        auto* b = static_cast<CaptureToolButton*>(widget);
        b->isEnabledItem = !items.contains(item);
        // Accessibility hears it as a disabled button; the widget itself
        // stays enabled so hover still reaches it.
        b->setAccessibleDescription(b->isEnabledItem ? QString() : QStringLiteral("disabled"));
        b->update();
    }
}

void CaptureToolbar::setStatus(const std::optional<QString>& text, bool busy) {
    m_statusLabel->setText(text.value_or(QString()));
    m_statusLabel->setVisible(text.has_value());
    // Busy without a text shows no spinner.
    const bool spinning = text.has_value() && busy;
    m_spinner->setVisible(spinning);
    // The old tick ends before another starts, so repeated busy statuses do not make the ring turn
    // faster.
    m_spin.cancel();
    if (spinning) {
        auto* spinner = static_cast<Spinner*>(m_spinner);
        // Twelve ticks a second of 30 degrees make one turn per second.
        m_spin = Platform::scheduler().every(1.0 / 12, [spinner] {
            spinner->angle = (spinner->angle + 30) % 360;
            spinner->update();
        });
    }
    // Has to follow the visibility changes, because the layout reads them to decide what takes up
    // room.
    layoutItems();
}

std::optional<QString> CaptureToolbar::status() const {
    // isHidden() asks about the label's own state; isVisible() would also be false whenever the
    // bar itself is not on screen.
    if (m_statusLabel->isHidden()) return std::nullopt;
    return m_statusLabel->text();
}

bool CaptureToolbar::busy() const { return !m_spinner->isHidden(); }

int CaptureToolbar::statusWidth() const { return m_statusLabel->isHidden() ? 0 : m_statusLabel->width(); }

void CaptureToolbar::layoutItems() {
    constexpr int kHeight = 40;
    int x = 4;
    if (!m_statusLabel->isHidden()) {
        int left = 10;
        if (!m_spinner->isHidden()) {
            m_spinner->setGeometry(10, kHeight - 12 - 16, 16, 16);
            left = 30;
        }
        m_statusLabel->adjustSize();
        const int h = m_statusLabel->height();
        // A label 15 high leaves 12.5, rounded to 13 below it, so its top lands at 40 - 13 - 15 =
        // 12.
        const int bottom = int(std::lround((kHeight - h) * 0.5));
        m_statusLabel->move(left, kHeight - bottom - h);
        x = left + m_statusLabel->width() + 6;
    }
    int separator = 0;
    bool first = true;
    for (const QList<Item>& group : m_groups) {
        // Skipped before the separator step, so an empty group neither uses one up nor leaves a
        // gap.
        if (group.isEmpty()) continue;
        if (!first && separator < m_separators.size()) {
            // x already includes the gap of 2 after the last button, so the line has 6 free on its
            // left and, after the step of 11, 6 on its right.
            m_separators[separator++]->setGeometry(x + 4, 10, 1, 20);
            x += 11;
        }
        first = false;
        for (Item item : group) {
            const int w = item == Item::done ? CaptureToolButton::doneWidth(*this) : 32;
            m_buttons[item]->setGeometry(x, 4, w, 32);
            x += w + 2;
        }
    }
    // The trailing gap of 2 plus these 2 make a right margin of 4, equal to the left one.
    setFixedSize(int(std::ceil(x + 2)), kHeight);
}

void CaptureToolbar::paintEvent(QPaintEvent*) { CaptureBarChrome::paintBackground(*this); }

// Stops presses on the gaps between buttons from passing to the parent widget.
void CaptureToolbar::mousePressEvent(QMouseEvent* event) { event->accept(); }

// ---- tip ----

CaptureTip::CaptureTip(QWidget* parent) : QWidget(parent), m_label(new QLabel(this)) {
    // Pointer events go through the tip, so covering a button does not end that button's hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setFont(sized(font(), 12, QFont::Normal));
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(p);
    hide();
}

// Here y grows upward, so the spot above the anchor has the larger y, and the result's y is the
// tip's lower edge.
QRectF CaptureTip::place(const QSizeF& size, const QRectF& anchor, const QRectF& b,
                         const std::optional<QRectF>& avoiding) {
    double x = std::round(anchor.center().x() - 0.5 * size.width());
    if (x <= b.x() + 2) x = b.x() + 2;
    // Applied after the left limit, so the right edge wins when the tip is too wide. With bounds
    // from 0 to 200 and a tip 60 wide, x is at most 138.
    x = std::min(x, CaptureGeometry::maxX(b) - 2 - size.width());
    const double above = CaptureGeometry::maxY(anchor) + 6;
    const double below = anchor.y() - 6 - size.height();
    auto fits = [&](double y) { return y + size.height() <= CaptureGeometry::maxY(b) && y >= b.y(); };
    auto clear = [&](double y) { return !avoiding || !QRectF(x, y, size.width(), size.height()).intersects(*avoiding); };
    double y;
    // Tries above, then below, each needing room and no overlap with the avoided area. If both
    // fail, overlap is accepted: above if it fits the bounds, otherwise below, even when that
    // sticks out.
    if (fits(above) && clear(above))
        y = above;
    else if (fits(below) && clear(below))
        y = below;
    else
        y = fits(above) ? above : below;
    return {x, y, size.width(), size.height()};
}

void CaptureTip::show(const QString& text, const QRectF& anchor, const QRectF& bounds,
                      const std::optional<QRectF>& avoiding) {
    m_label->setText(text);
    m_label->adjustSize();
    m_label->move(7, 4);
    // Twice the label's offset of 7 and 4, which gives equal padding on opposite sides.
    const QSizeF size(m_label->width() + 14, m_label->height() + 8);
    m_placed = place(size, anchor, bounds, avoiding);
    const double parentHeight = parentWidget() ? parentWidget()->height() : bounds.height();
    // Flips y for Qt: in a parent 600 high, an upper edge at 70 becomes a top of 530. m_placed
    // keeps the unflipped rectangle.
    setGeometry(QRectF(m_placed.x(), parentHeight - CaptureGeometry::maxY(m_placed), size.width(), size.height())
                    .toRect());
    // Qualified because this class's own show() hides the base one.
    QWidget::show();
    raise();
}

void CaptureTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, QColor::fromRgbF(0.05f, 0.05f, 0.05f, 0.9f));
}
