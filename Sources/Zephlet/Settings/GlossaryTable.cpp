#include "Zephlet/Settings/GlossaryTable.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Settings/GlossaryPageModel.h"
#include "Zephlet/Text/LanguageOptions.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Symbol.h"

namespace {

constexpr int kSourceWidth = 152;

// A row reads as one selectable list item to assistive technology, with
// the row menu's two commands as named actions, so that a screen-reader
// user reaches them without the menu.
class GlossaryRowAccessible : public QAccessibleWidget {
public:
    explicit GlossaryRowAccessible(GlossaryRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {editName(), deleteName()}; }
    QString localizedActionName(const QString& name) const override { return name; }
    void doAction(const QString& name) override {
        if (name == editName())
            row()->edit();
        else if (name == deleteName())
            row()->askToDelete();
    }

    static QAccessibleInterface* factory(const QString& className, QObject* object) {
        if (className != QLatin1String("GlossaryRow")) return nullptr;
        return new GlossaryRowAccessible(static_cast<GlossaryRow*>(object));
    }

private:
    GlossaryRow* row() const { return static_cast<GlossaryRow*>(widget()); }
    static QString editName() { return tr_("Glossary", "glossary.ax.edit", "编辑"); }
    static QString deleteName() { return tr_("Glossary", "glossary.delete", "删除"); }
};

void colour(QWidget* widget, const QColor& c) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, c);
    widget->setPalette(palette);
}

// The row's layout, as a box of its parts: margins 6 and 7, 8 between the
// parts, the "不翻" capsule 6 wider on each side and 1 taller.
constexpr int kMarginX = 6;
constexpr int kMarginY = 7;
constexpr int kSpacing = 8;
constexpr int kArrowWidth = 10;
constexpr int kTargetWidth = 150;
constexpr QMargins kTagMargins(6, 1, 6, 1);

} // namespace

QString GlossaryRow::Art::languageName(const QString& identifier) {
    auto it = languageNames.constFind(identifier);
    if (it == languageNames.constEnd()) it = languageNames.insert(identifier, LanguagePair::name(identifier, false));
    return *it;
}

GlossaryRow::GlossaryRow(GlossaryPageModel* model, const GlossaryEntry& entry, bool active, Art& art,
                         QWidget* parent)
    : QWidget(parent), m_model(model), m_entry(entry), m_active(active), m_art(art) {
    installAccessibility();
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
    setAccessibleName(GlossaryPageModel::accessibilityLabel(entry, active));
    setAttribute(Qt::WA_StyledBackground, false);
}

void GlossaryRow::measure() {
    const QFontMetrics metrics = fontMetrics();
    m_captionFont = Appearance::font(Appearance::TextStyle::caption, font());
    const QFontMetrics caption(m_captionFont);
    m_sourceText = metrics.elidedText(m_entry.source, Qt::ElideRight, kSourceWidth);
    m_targetText = m_entry.target ? metrics.elidedText(*m_entry.target, Qt::ElideRight, kTargetWidth) : QString();
    if (m_entry.target)
        m_detailText = m_entry.language ? m_art.languageName(*m_entry.language) : QString();
    else
        m_detailText = tr_("Glossary", "glossary.keep", "不翻");

    const int textHeight = metrics.height();
    const int detailHeight =
        m_detailText.isEmpty() ? 0 : caption.height() + (m_entry.target ? 0 : kTagMargins.top() + kTagMargins.bottom());
    const int inner = std::max({textHeight, detailHeight, m_art.menuSize.height()});
    m_height = inner + 2 * kMarginY;

    int x = kMarginX;
    m_sourceRect = QRect(x, kMarginY, kSourceWidth, inner);
    x += kSourceWidth + kSpacing;
    m_arrowRect = QRect(x, kMarginY, kArrowWidth, inner);
    x += kArrowWidth + kSpacing;
    m_targetRect = QRect();
    if (m_entry.target) {
        m_targetRect = QRect(x, kMarginY, metrics.horizontalAdvance(m_targetText), inner);
        x += m_targetRect.width() + kSpacing;
    }
    m_detailRect = QRect();
    if (!m_detailText.isEmpty()) {
        int w = caption.horizontalAdvance(m_detailText);
        if (!m_entry.target) w += kTagMargins.left() + kTagMargins.right();
        m_detailRect = QRect(x, kMarginY, w, inner);
        x += w + kSpacing;
    }
    m_naturalWidth = x + kSpacing + m_art.menuSize.width() + kMarginX;
}

QSize GlossaryRow::sizeHint() const { return {m_naturalWidth, m_height}; }

void GlossaryRow::setEntry(const GlossaryEntry& entry, bool active) {
    if (entry == m_entry && active == m_active) return;
    const bool sameEntry = entry == m_entry;
    m_entry = entry;
    m_active = active;
    if (!sameEntry) {
        const QSize before = sizeHint();
        measure();
        setAccessibleName(GlossaryPageModel::accessibilityLabel(entry, active));
        if (sizeHint() != before) updateGeometry();
    }
    update();
}

QRect GlossaryRow::placed(const QRect& leftToRight) const {
    return QStyle::visualRect(layoutDirection(), rect(), leftToRight);
}

QRect GlossaryRow::menuRect() const {
    const QSize size = m_art.menuSize;
    return placed({width() - kMarginX - size.width(), (height() - size.height()) / 2, size.width(), size.height()});
}

void GlossaryRow::openMenu() {
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect button = menuRect();
    menu->popup(mapToGlobal(button.bottomLeft() + QPoint(0, 1)));
}

void GlossaryRow::setMenuState(bool hovered, bool pressed) {
    if (hovered == m_menuHovered && pressed == m_menuPressed) return;
    m_menuHovered = hovered;
    m_menuPressed = pressed;
    update(menuRect());
}

bool GlossaryRow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setMenuState(menuRect().contains(static_cast<QHoverEvent*>(event)->position().toPoint()), m_menuPressed);
        break;
    case QEvent::HoverLeave: setMenuState(false, m_menuPressed); break;
    case QEvent::ToolTip: {
        // The full terms, as elided texts show them.
        auto* help = static_cast<QHelpEvent*>(event);
        const QRect source = placed(m_sourceRect);
        const QRect target = placed(m_targetRect);
        if (source.contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_entry.source, this, source);
        else if (m_entry.target && target.contains(help->pos()))
            QToolTip::showText(help->globalPos(), *m_entry.target, this, target);
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        measure();
        updateGeometry();
        update();
        break;
    default: break;
    }
    return QWidget::event(event);
}

QMenu* GlossaryRow::makeMenu() {
    auto* menu = new QMenu(this);
    GlossaryPageModel* model = m_model;
    const GlossaryEntry copy = m_entry;
    QAction* edit = menu->addAction(tr_("Glossary", "glossary.edit", "编辑…"));
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QAction::triggered, model, [model, copy] { model->edit(copy); });
    QAction* remove = menu->addAction(tr_("Glossary", "glossary.delete", "删除"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, model, [model, copy] { askToDelete(model, copy); });
    return menu;
}

void GlossaryRow::edit() { m_model->edit(m_entry); }

void GlossaryRow::askToDelete() { askToDelete(m_model, m_entry); }

void GlossaryRow::askToDelete(GlossaryPageModel* model, const GlossaryEntry& entry) {
    // Selected first, so the selection moves to a neighbour afterwards.
    model->setSelection(entry.id);
    model->setConfirmingDelete(entry);
}

bool GlossaryRow::isSelected() const { return m_model->selection() == m_entry.id; }

void GlossaryRow::installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&GlossaryRowAccessible::factory);
        return true;
    }();
    (void)installed;
}

void GlossaryRow::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    update();
}

void GlossaryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette base = palette();
    // The divider above every row.
    painter.fillRect(QRect(6, 0, width() - 12, 1), Appearance::primary(base, 0.08));
    if (m_highlighted) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Appearance::accent(base);
        fill.setAlphaF(0.18);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, fill);
        painter.restore();
    }

    const QColor text = m_active ? Appearance::primary(base) : Appearance::primary(base, 0.35);
    const QColor secondary = m_active ? Appearance::secondary(base) : Appearance::primary(base, 0.3);
    // Laid out left to right, mirrored for a right-to-left interface as a
    // box layout of labels would be.
    const int kAlign =
        int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextSingleLine;
    painter.setPen(text);
    painter.drawText(placed(m_sourceRect), kAlign, m_sourceText);
    const QRect arrowBox = placed(m_arrowRect);
    const QSizeF arrow = m_art.arrow.deviceIndependentSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal arrowX = rtl ? arrowBox.right() + 1 - arrow.width() : arrowBox.left();
    // From source to target: pointing left in a right-to-left row.
    const QPointF arrowAt(arrowX, arrowBox.top() + (arrowBox.height() - arrow.height()) / 2);
    if (rtl) {
        painter.save();
        painter.translate(arrowAt.x() + arrow.width(), arrowAt.y());
        painter.scale(-1, 1);
        painter.drawPixmap(QPointF(0, 0), m_art.arrow);
        painter.restore();
    } else {
        painter.drawPixmap(arrowAt, m_art.arrow);
    }
    if (m_entry.target) painter.drawText(placed(m_targetRect), kAlign, m_targetText);
    if (!m_detailText.isEmpty()) {
        painter.setFont(m_captionFont);
        if (m_entry.target) {
            painter.setPen(secondary);
            painter.drawText(placed(m_detailRect), kAlign, m_detailText);
        } else {
            // The "不翻" capsule.
            const int h = QFontMetrics(m_captionFont).height() + kTagMargins.top() + kTagMargins.bottom();
            const QRect capsule = placed(QRect(m_detailRect.left(), m_detailRect.top() + (m_detailRect.height() - h) / 2,
                                               m_detailRect.width(), h));
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Appearance::primary(base, 0.07));
            const QRectF r = QRectF(capsule).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            painter.restore();
            painter.setPen(secondary);
            painter.drawText(capsule.marginsRemoved(kTagMargins), kAlign, m_detailText);
        }
        painter.setFont(font());
    }

    // The row menu's button, drawn as the style draws a raised tool button.
    QStyleOptionToolButton button;
    button.initFrom(this);
    button.rect = menuRect();
    button.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    button.state |= QStyle::State_AutoRaise;
    if (m_menuHovered) button.state |= QStyle::State_MouseOver;
    if (m_menuPressed)
        button.state |= QStyle::State_Sunken;
    else
        button.state |= QStyle::State_Raised;
    button.subControls = QStyle::SC_ToolButton;
    button.activeSubControls = m_menuPressed ? QStyle::SC_ToolButton : QStyle::SC_None;
    button.toolButtonStyle = Qt::ToolButtonIconOnly;
    button.icon = m_art.moreIcon;
    button.iconSize = m_art.menuIconSize;
    style()->drawComplexControl(QStyle::CC_ToolButton, &button, &painter, this);
}

void GlossaryRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && menuRect().contains(event->position().toPoint())) {
        // The menu opens on release over its button, as a button's click.
        setMenuState(true, true);
        return;
    }
    QWidget::mousePressEvent(event);
    Q_EMIT clicked();
}

void GlossaryRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_menuPressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool over = menuRect().contains(event->position().toPoint());
    setMenuState(over, false);
    if (over && event->button() == Qt::LeftButton) openMenu();
}

GlossaryTable::GlossaryTable(GlossaryPageModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_column(new QVBoxLayout(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr_("Glossary", "glossary.tab", "术语表"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* columns = new QHBoxLayout(header);
    columns->setContentsMargins(6, 0, 6, 7);
    columns->setSpacing(8);
    const QPalette base = palette();
    auto* sourceHeader = new QLabel(tr_("Glossary", "glossary.column.source", "原词"), header);
    auto* targetHeader = new QLabel(tr_("Glossary", "glossary.column.target", "译成"), header);
    for (QLabel* label : {sourceHeader, targetHeader}) {
        label->setFont(Appearance::font(Appearance::TextStyle::caption, font()));
        colour(label, Appearance::secondary(base));
    }
    sourceHeader->setFixedWidth(kSourceWidth + 8 + 10);
    columns->addWidget(sourceHeader);
    columns->addWidget(targetHeader);
    columns->addStretch(1);
    m_column->addWidget(header);

    connect(model, &GlossaryPageModel::changed, this, [this] {
        sync();
        highlight();
    });
    connect(model, &GlossaryPageModel::selectionChanged, this, [this] { scrollToSelection(); });
    sync();
    highlight();
}

GlossaryRow* GlossaryTable::row(const QUuid& id) const {
    for (GlossaryRow* r : m_rows)
        if (r->entry().id == id) return r;
    return nullptr;
}

GlossaryRow* GlossaryTable::makeRow(const GlossaryEntry& entry, bool active) {
    auto* row = new GlossaryRow(m_model, entry, active, m_art, this);
    // The row may show another entry later: a click selects what it shows.
    connect(row, &GlossaryRow::clicked, this, [this, row] {
        m_model->setSelection(row->entry().id);
        setFocus(Qt::MouseFocusReason);
    });
    return row;
}

void GlossaryTable::sync() {
    const QList<GlossaryEntry> now = m_model->entries();
    // Most changes the model announces leave the list alone (selection,
    // drafts, other settings): a shared list compares at once.
    if (now == m_shown) return;
    if (m_art.arrow.isNull()) {
        m_art.arrow = Symbol::pixmap(QStringLiteral("arrow.forward"), Appearance::primary(palette(), 0.3), 10,
                                     devicePixelRatioF());
        m_art.more = Symbol::pixmap(QStringLiteral("ellipsis.circle"), Appearance::secondary(palette()), 16,
                                    devicePixelRatioF());
        m_art.moreIcon = QIcon(m_art.more);
        // One real button, only to learn how the style sizes it.
        QToolButton probe(this);
        probe.setAutoRaise(true);
        probe.setIcon(m_art.moreIcon);
        m_art.menuSize = probe.sizeHint();
        m_art.menuIconSize = probe.iconSize();
    }
    const qsizetype before = m_shown.size();
    const qsizetype after = now.size();
    qsizetype head = 0;
    while (head < before && head < after && m_shown.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < before - head && tail < after - head && m_shown.at(before - 1 - tail) == now.at(after - 1 - tail))
        ++tail;
    const qsizetype gone = before - head - tail;
    const qsizetype come = after - head - tail;
    const qsizetype reused = std::min(gone, come);
    const auto active = [](qsizetype index) { return index < GlossaryPageModel::kCapacity; };

    // Many new rows are made hidden, then shown at once: rows added to a
    // shown table would each be polished and laid out on their own.
    const bool many = come - reused > 16;
    const bool shown = isVisible();
    const bool focused = hasFocus();
    if (many && shown) hide();
    // The changed stretch: rows reused in place, then the surplus removed
    // or the missing made. The column header is the layout's first item.
    for (qsizetype k = 0; k < reused; ++k)
        m_rows.at(head + k)->setEntry(now.at(head + k), active(head + k));
    for (qsizetype k = gone - 1; k >= reused; --k) {
        GlossaryRow* row = m_rows.takeAt(head + k);
        m_column->removeWidget(row);
        delete row;
    }
    for (qsizetype k = reused; k < come; ++k) {
        GlossaryRow* row = makeRow(now.at(head + k), active(head + k));
        m_column->insertWidget(int(head + k + 1), row);
        m_rows.insert(head + k, row);
    }
    // Rows of the tail that moved across the last one in use change their
    // look; only those near it can have.
    if (gone != come) {
        const qsizetype from = std::max<qsizetype>(head + come, GlossaryPageModel::kCapacity - std::abs(gone - come));
        const qsizetype to = std::min<qsizetype>(m_rows.size(), GlossaryPageModel::kCapacity + std::abs(gone - come));
        for (qsizetype i = from; i < to; ++i)
            m_rows.at(i)->setEntry(now.at(i), active(i));
    }
    m_shown = now;
    if (many && shown) show();
    if (focused && !hasFocus()) setFocus(Qt::OtherFocusReason);
}

void GlossaryTable::highlight() {
    const std::optional<QUuid> selection = m_model->selection();
    for (GlossaryRow* r : m_rows)
        r->setHighlighted(hasFocus() && selection == r->entry().id);
}

void GlossaryTable::scrollToSelection() {
    const std::optional<QUuid> selection = m_model->selection();
    if (!selection) return;
    GlossaryRow* target = row(*selection);
    if (!target) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(target, 0, 20);
            return;
        }
}

void GlossaryTable::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up: m_model->moveSelection(-1); return;
    case Qt::Key_Down: m_model->moveSelection(+1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto entry = m_model->selectedEntry()) {
            m_model->edit(*entry);
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_model->setConfirmingDelete(m_model->selectedEntry());
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void GlossaryTable::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_model->focusTable();
    highlight();
}

void GlossaryTable::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    highlight();
}
