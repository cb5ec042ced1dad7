/*
 * Draws a strip of size and colour buttons for the current annotation tool and passes each pick on
 * as a whole new style. A click or an accessibility press runs a button's onClick, which leads to
 * apply: it changes the bar's style, re-marks the buttons and calls onChange. In the other
 * direction, follow copies tool and style from the canvas into the bar. A button's choice and tool
 * are fixed at construction, so a change of tool means a rebuild, while a change of style needs
 * just a refresh. Call attach to have picks stored and sent to a canvas.
 */
#include "Zephlet/CaptureView/AnnotationStyleBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/CaptureView/CaptureBarChrome.h"
#include "Zephlet/CaptureView/AnnotationCanvas.h"

namespace {

const QString kTable = QStringLiteral("Capture");

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// Assistive technology hears the buttons as radio buttons (checked when on,
// value 1 or 0, pressable) in a tool bar.
class StyleButtonAccessible final : public QAccessibleWidget {
public:
    explicit StyleButtonAccessible(AnnotationStyleButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    // The checked state is read from the button at each query, so nothing here has to be kept in
    // step with setOn.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isOn();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return button()->isOn() ? QStringLiteral("1") : QStringLiteral("0");
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    // A press takes the same route as a mouse click, so it too ends in the bar's apply when the
    // button belongs to a bar.
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->onClick();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The downcast holds because the constructor accepts nothing but an AnnotationStyleButton.
    AnnotationStyleButton* button() const { return static_cast<AnnotationStyleButton*>(widget()); }
};

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* button = dynamic_cast<AnnotationStyleButton*>(object)) return new StyleButtonAccessible(button);
    if (auto* bar = dynamic_cast<AnnotationStyleBar*>(object)) return new QAccessibleWidget(bar, QAccessible::ToolBar);
    return nullptr;
}

// The static's initialiser runs once per process, so both constructors can call this without
// registering the factory again.
void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

QString identifier(const AnnotationStyleButton::Choice& choice) {
    if (const auto* color = std::get_if<AnnotationColor>(&choice))
        return QStringLiteral("capture.style.color.") + AnnotationColors::rawValue(*color);
    return QStringLiteral("capture.style.size.") + AnnotationSizes::caseName(std::get<AnnotationSize>(choice));
}

} // namespace

// ---- button ----

AnnotationStyleButton::AnnotationStyleButton(Choice c, AnnotationTool t, QWidget* parent)
    : QWidget(parent), choice(c), tool(t) {
    // Comes first so that the factory is in place before an accessible interface is made for this
    // widget.
    installAccessibility();
    setAttribute(Qt::WA_Hover);
    setObjectName(identifier(choice));
    setAccessibleName(title());
}

QString AnnotationStyleButton::title() const {
    if (const auto* color = std::get_if<AnnotationColor>(&choice)) return AnnotationColors::title(*color);
    const AnnotationSize size = std::get<AnnotationSize>(choice);
    const bool fontOrBlock = tool == AnnotationTool::mosaic || tool == AnnotationTool::text;
    struct SizeText {
        const char* key;
        const char* chinese;
    };
    // l10n-entries: Capture -
    static const SizeText texts[2][3] = {
        {{"capture.style.thin", "细"}, {"capture.style.regular", "中"}, {"capture.style.thick", "粗"}},
        {{"capture.style.small", "小"}, {"capture.style.mid", "中"}, {"capture.style.large", "大"}}};
    // The bool picks the row and the size the column, so the enum's values must stay 0 to 2,
    // thinnest first. Mosaic with value 2 gives "capture.style.large"; a line tool with the same
    // value gives "capture.style.thick".
    const SizeText& t = texts[fontOrBlock][int(size)];
    return L10n::text(kTable, QString::fromLatin1(t.key), QString::fromUtf8(t.chinese));
}

void AnnotationStyleButton::setOn(bool on) {
    // refresh calls this on all buttons, so unchanged ones leave here without telling assistive
    // technology of a change that did not happen.
    if (m_on == on) return;
    m_on = on;
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // This flag says which state changed, not its new value. Listeners read the value back
        // through isOn, so m_on has to be set before the event goes out.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void AnnotationStyleButton::enterEvent(QEnterEvent*) {
    m_hovering = true;
    update();
}

void AnnotationStyleButton::leaveEvent(QEvent*) {
    m_hovering = false;
    update();
}

void AnnotationStyleButton::mousePressEvent(QMouseEvent* event) {
    event->accept(); // right presses too: nothing reaches the capture
}

void AnnotationStyleButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the bounds test lets a user cancel by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick();
}

void AnnotationStyleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (const auto* color = std::get_if<AnnotationColor>(&choice)) {
        const QRectF swatch = bounds.adjusted(5, 5, -5, -5);
        QPainterPath fill;
        fill.addRoundedRect(swatch, 3, 3);
        painter.fillPath(fill, AnnotationColors::rgb(*color));
        painter.setPen(QPen(white(*color == AnnotationColor::black ? 0.35 : 0.12), 1));
        // The half-point inset keeps the 1-wide stroke inside the swatch's edge.
        painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (m_on || m_hovering) {
            // Being on wins over hovering. The 2-wide ring covers 1 to 3 points from the edge,
            // which leaves a gap before the swatch at 5.
            painter.setPen(m_on ? QPen(white(1), 2) : QPen(white(0.4), 1));
            painter.drawRoundedRect(bounds.adjusted(2, 2, -2, -2), 5, 5);
        }
        return;
    }
    const AnnotationSize size = std::get<AnnotationSize>(choice);
    QPainterPath back;
    back.addRoundedRect(bounds.adjusted(1, 1, -1, -1), 6, 6);
    if (m_on) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.35f);
        painter.fillPath(back, accent);
    } else if (m_hovering) {
        painter.fillPath(back, white(0.12));
    }
    const QColor ink = m_on ? white(1) : white(0.92);
    if (tool == AnnotationTool::text) {
        // These size the sample letter alone; text on the capture gets its size from
        // AnnotationSizes.
        static constexpr double points[] = {11, 14, 18};
        QFont font = this->font();
        font.setPointSizeF(points[int(size)]);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(bounds, Qt::AlignCenter, QStringLiteral("A"));
        return;
    }
    static constexpr double diameters[] = {4, 7, 10};
    const double d = diameters[int(size)];
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
}

// ---- bar ----

AnnotationStyleBar::AnnotationStyleBar(QWidget* parent) : QWidget(parent) {
    installAccessibility();
    setObjectName(QStringLiteral("capture.style"));
    // Made before rebuild, which positions and shows or hides it without a null check.
    m_separator = new QWidget(this);
    m_separator->setAutoFillBackground(true);
    QPalette line = m_separator->palette();
    line.setColor(QPalette::Window, white(0.18));
    m_separator->setPalette(line);
    rebuild();
}

void AnnotationStyleBar::rebuild() {
    for (AnnotationStyleButton* button : std::as_const(m_buttons)) {
        // Deletion waits for the event loop, so without this the old buttons would stay visible
        // among the new ones.
        button->hide();
        button->deleteLater(); // it may be the one being clicked
    }
    m_buttons.clear();
    QList<AnnotationStyleButton::Choice> choices;
    for (AnnotationSize size : kAnnotationSizes)
        choices.append(size);
    if (tool != AnnotationTool::mosaic) {
        for (AnnotationColor color : kAnnotationColors)
            choices.append(color);
    }
    int x = 6;
    for (const auto& choice : std::as_const(choices)) {
        auto* button = new AnnotationStyleButton(choice, tool, this);
        QPointer<AnnotationStyleBar> bar = this;
        button->onClick = [bar, choice] {
            if (bar) bar->apply(choice);
        };
        const bool isColor = std::holds_alternative<AnnotationColor>(choice);
        // The separator goes just before red, so red must remain the first colour. With three
        // sizes, x is 6 + 3 * 30 = 96 here, the line sits at 102 and red starts at 109.
        if (choice == AnnotationStyleButton::Choice(AnnotationColor::red)) {
            x += 6;
            // Symmetric about the middle, so the same in Qt's y-down frame.
            m_separator->setGeometry(x, 9, 1, 18);
            x += 7;
        }
        const int side = isColor ? 24 : 28;
        button->setGeometry(x, int(std::lround((kHeight - side) / 2.0)), side, side);
        button->show();
        m_buttons.append(button);
        x += side + 2;
    }
    // x is already one 2-point gap past the last button; that gap is swapped for the 6-point
    // margin. Three sizes alone give 96 - 2 + 6 = 100.
    const int w = m_buttons.isEmpty() ? 10 : x - 2 + 6;
    resize(w, kHeight);
    m_separator->setVisible(tool != AnnotationTool::mosaic);
    refresh();
}

void AnnotationStyleBar::refresh() {
    for (AnnotationStyleButton* button : std::as_const(m_buttons)) {
        bool on = false;
        // A size is looked up for the current tool, whereas the colour is shared by all tools.
        if (const auto* color = std::get_if<AnnotationColor>(&button->choice))
            on = *color == style.color;
        else
            on = std::get<AnnotationSize>(button->choice) == style.size(tool);
        button->setOn(on);
        button->update();
    }
}

void AnnotationStyleBar::apply(const AnnotationStyleButton::Choice& choice) {
    if (const auto* color = std::get_if<AnnotationColor>(&choice))
        style.color = *color;
    else
        style = style.withSize(tool, std::get<AnnotationSize>(choice));
    refresh();
    // Called last, so the style and the marks are already current if the listener calls back into
    // the bar.
    onChange(style);
}

// Replaces any earlier onChange. The bar's own style is not loaded here; follow takes it from the
// canvas. With a null canvas, picks are still saved.
void AnnotationStyleBar::attach(AnnotationCanvas* canvas) {
    if (canvas) canvas->setStyle(AnnotationStyle::load(Defaults::standard()));
    QPointer<AnnotationCanvas> target = canvas;
    onChange = [target](const AnnotationStyle& picked) {
        picked.save(Defaults::standard()); // kept even when the session is gone
        if (target) target->setStyle(picked);
    };
}

void AnnotationStyleBar::follow(const AnnotationCanvas& canvas, bool translationShown) {
    if (!canvas.tool() || translationShown) {
        hide();
        return;
    }
    // The buttons hold their tool as a constant, so a new tool needs new buttons. rebuild marks
    // them from the old style, hence the refresh after style is copied.
    if (tool != *canvas.tool()) {
        tool = *canvas.tool();
        rebuild();
    }
    style = canvas.style();
    refresh();
    show();
}

QRectF AnnotationStyleBar::place(const QSizeF& size, const QRectF& toolbar, double buttonMinX, const QRectF& bounds,
                                 bool toolbarAbove) {
    const double sw = size.width(), sh = size.height();
    const double boundsMaxX = bounds.x() + bounds.width(), boundsMaxY = bounds.y() + bounds.height();
    const double toolbarMaxY = toolbar.y() + toolbar.height();
    double x = std::max(toolbar.x() + buttonMinX, bounds.x() + 4);
    // The right limit is applied last and wins: a bar too wide for the bounds sticks out on the
    // left.
    x = std::min(x, boundsMaxX - 4 - sw);
    double y = 0;
    if (toolbarAbove) {
        y = toolbarMaxY + 6;
        if (y + sh > boundsMaxY - 4) {
            y = toolbar.y() - 6 - sh;
            if (y < bounds.y() + 4) y = bounds.y() + 4;
        }
    } else {
        // Below first, then above, then pinned 4 points over the bottom edge, even if that
        // overlaps the toolbar. With both 36 high and bounds starting at 0, a toolbar at y 100
        // gives 58; one at y 40 would give -2, so the bar goes to 82 if there is room.
        y = toolbar.y() - 6 - sh;
        if (y < bounds.y() + 4) {
            y = toolbarMaxY + 6;
            if (y + sh > boundsMaxY - 4) y = bounds.y() + 4;
        }
    }
    return {x, y, sw, sh};
}

void AnnotationStyleBar::mousePressEvent(QMouseEvent* event) {
    event->accept(); // the background swallows presses, right ones too
}

void AnnotationStyleBar::paintEvent(QPaintEvent*) { CaptureBarChrome::paintBackground(*this); }
