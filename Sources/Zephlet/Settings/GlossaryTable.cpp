/*
 * Shows the glossary as a list that makes row widgets only for the part on the screen and reuses
 * them as it scrolls. The model's changed() leads to sync(), which takes a new copy of the list;
 * place() then works out which indexes are in view and gives each a GlossaryRow. An event filter
 * on the widgets above calls place() again when one moves or resizes. Rows paint themselves from
 * measurements and shared art that must be prepared before the first row is made. Accessibility
 * items are keyed by entry, not by row, so assistive technology reaches entries that have no
 * widget.
 */
#include "Zephlet/Settings/GlossaryTable.h"

#include <QAccessibleWidget>
#include <QScreen>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QToolTip>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Settings/GlossaryPageModel.h"
#include "Zephlet/Text/LanguageOptions.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Symbol.h"

namespace {

// Used by the rows and by the header alike, so both columns move together when it changes.
constexpr int kSourceWidth = 152;

void colour(QWidget* widget, const QColor& c) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, c);
    widget->setPalette(palette);
}

// The row's layout, as a box of its parts: margins 6 and 7, 8 between the
// parts, the "不翻" capsule 6 wider on each side and 1 taller.
constexpr int kMarginX = 6;
constexpr int kMarginY = 7;
// These must agree with the numbers in the header's layout. A row's target text starts at 6 + 152
// + 8 + 10 + 8 = 184, and so does the second header label, at 6 + (152 + 8 + 10) + 8 = 184.
constexpr int kSpacing = 8;
constexpr int kArrowWidth = 10;
constexpr int kTargetWidth = 150;
constexpr QMargins kTagMargins(6, 1, 6, 1);

} // namespace

// Looked up once per identifier and kept in the art the rows share, so measuring a row that comes
// into view does not ask for the name again.
QString GlossaryRow::Art::languageName(const QString& identifier) {
    auto it = languageNames.constFind(identifier);
    if (it == languageNames.constEnd()) it = languageNames.insert(identifier, LanguagePair::name(identifier, false));
    return *it;
}

GlossaryRow::GlossaryRow(GlossaryPageModel* model, const GlossaryEntry& entry, bool active, Art& art,
                         QWidget* parent)
    : QWidget(parent), m_model(model), m_entry(entry), m_active(active), m_art(art) {
    setAttribute(Qt::WA_Hover);
    // Not fixed: while the boxes above follow a new height one after the
    // other, a fixed table would be centred in a box not yet resized, and
    // its rows placed for a moment half a row off.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    measure();
    setAccessibleName(GlossaryPageModel::accessibilityLabel(entry, active));
    setAttribute(Qt::WA_StyledBackground, false);
}

// Computes the elided texts, the part rectangles and the natural size. The rectangles are always
// left to right; placed() mirrors them where they are painted or hit. Must run again whenever the
// entry, the font or the style changes, since paintEvent() only reads the results.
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

    m_height = heightIn(font(), m_art);
    const int inner = m_height - 2 * kMarginY;

    // x runs along the row and each part present leaves it one spacing past its end. With a target
    // 60 wide and a language name 40 wide, the target starts at 184, the name at 184 + 60 + 8 =
    // 252, and x ends at 300.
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
        // Without a target the detail is the capsule, so its width includes the 6 on each side
        // that paintEvent() takes off again before drawing the text.
        if (!m_entry.target) w += kTagMargins.left() + kTagMargins.right();
        m_detailRect = QRect(x, kMarginY, w, inner);
        x += w + kSpacing;
    }
    // x already holds one spacing after the last part, so the natural width leaves two spacings,
    // 16, before the menu button.
    m_naturalWidth = x + kSpacing + m_art.menuSize.width() + kMarginX;
}

// Depends on the font and the art alone, never on an entry, so all rows are equally high and the
// table can turn a position into an index by division. With terms 16 high, a caption of 13 and a
// button of 22, the result is max(16, 13 + 2, 22) + 14 = 36.
int GlossaryRow::heightIn(const QFont& font, const Art& art) {
    // The tallest of the parts any row may hold: the terms, the "不翻"
    // capsule, the menu button.
    const QFontMetrics caption(Appearance::font(Appearance::TextStyle::caption, font));
    const int capsule = caption.height() + kTagMargins.top() + kTagMargins.bottom();
    return std::max({QFontMetrics(font).height(), capsule, art.menuSize.height()}) + 2 * kMarginY;
}

QSize GlossaryRow::sizeHint() const { return {m_naturalWidth, m_height}; }

void GlossaryRow::setEntry(const GlossaryEntry& entry, bool active) {
    // place() calls this for the rows it keeps at each scroll step, so an unchanged row has to
    // return here without measuring or repainting.
    if (entry == m_entry && active == m_active) return;
    const bool sameEntry = entry == m_entry;
    m_entry = entry;
    m_active = active;
    if (!sameEntry) {
        // A row moved to another entry under a still pointer.
        m_menuHovered = m_menuPressed = false;
        const QSize before = sizeHint();
        measure();
        setAccessibleName(GlossaryPageModel::accessibilityLabel(entry, active));
        if (sizeHint() != before) updateGeometry();
    }
    update();
}

// Mirrors a rectangle within the row when the layout runs right to left. In a row 400 wide, the
// source column at x 6 with width 152 moves to 400 - 6 - 152 = 242.
QRect GlossaryRow::placed(const QRect& leftToRight) const {
    return QStyle::visualRect(layoutDirection(), rect(), leftToRight);
}

// Taken from the row's present width, not its natural width, so the button stays at the trailing
// edge however wide the table is. Painting, hovering and clicking all use this one rectangle.
QRect GlossaryRow::menuRect() const {
    const QSize size = m_art.menuSize;
    return placed({width() - kMarginX - size.width(), (height() - size.height()) / 2, size.width(), size.height()});
}

void GlossaryRow::openMenu() {
    QMenu* menu = makeMenu();
    // popup() returns at once, so the menu has to delete itself when it closes. A new one is made
    // for each opening.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect button = menuRect();
    // bottomLeft() is the last pixel row inside the button, hence the one pixel more to start
    // below it.
    menu->popup(mapToGlobal(button.bottomLeft() + QPoint(0, 1)));
}

void GlossaryRow::setMenuState(bool hovered, bool pressed) {
    if (hovered == m_menuHovered && pressed == m_menuPressed) return;
    m_menuHovered = hovered;
    m_menuPressed = pressed;
    // Only the button's own area is repainted, as the rest of the row does not depend on these two
    // flags.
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
        // The measured rectangles are left to right while the pointer position is as seen, so they
        // are mirrored before the test. Passing the rectangle on makes the tip vanish once the
        // pointer leaves that term.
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
        // Elided texts, rectangles and height all come from font metrics, so none of them outlives
        // a change of font or style.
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
    // Copied by value: the row may be given another entry, by a scroll or a change of the list,
    // while the menu is open, and the commands must still act on the entry it was opened for.
    const GlossaryEntry copy = m_entry;
    QAction* edit = menu->addAction(tr_("Glossary", "glossary.edit", "编辑…"));
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QAction::triggered, model, [model, copy] { model->edit(copy); });
    QAction* remove = menu->addAction(tr_("Glossary", "glossary.delete", "删除"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, model, [model, copy] { askToDelete(model, copy); });
    return menu;
}

// Removes nothing itself: it only hands the entry to the model as awaiting confirmation. The row
// menu and the accessible delete action both come through here.
void GlossaryRow::askToDelete(GlossaryPageModel* model, const GlossaryEntry& entry) {
    // Selected first, so the selection moves to a neighbour afterwards.
    model->setSelection(entry.id);
    model->setConfirmingDelete(entry);
}

void GlossaryRow::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    update();
}

// Paints in layers: divider, highlight, texts, menu button. The pen and font set for one part
// carry over to the next, so the order of the calls matters.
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
    // The arrow is rendered for the screen's pixel ratio, so its size is taken in logical pixels,
    // the unit of the rectangles around it.
    const QSizeF arrow = m_art.arrow.deviceIndependentSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // right() is the last pixel inside the box, so the mirrored arrow ends at right() + 1, flush
    // with the outer edge.
    const qreal arrowX = rtl ? arrowBox.right() + 1 - arrow.width() : arrowBox.left();
    // From source to target: pointing left in a right-to-left row.
    const QPointF arrowAt(arrowX, arrowBox.top() + (arrowBox.height() - arrow.height()) / 2);
    if (rtl) {
        painter.save();
        // The origin goes to the arrow's right edge because the flip makes x grow leftwards. For
        // an arrow 10 wide at x 100 it is 110, and the pixmap then covers 110 back to 100.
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
            // The capsule is centred in the row's inner height first and mirrored afterwards. With
            // an inner height of 22 and a caption 13 high, h is 15 and the capsule starts 3 below
            // the top of the rectangle.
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
        // The caption font applies to the detail only, so the row's own font is put back before
        // the button is drawn.
        painter.setFont(font());
    }

    // The row menu's button, drawn as the style draws a raised tool button.
    QStyleOptionToolButton button;
    button.initFrom(this);
    button.rect = menuRect();
    // initFrom() copies the state of the whole row. Hover and focus are cleared and hover is set
    // again from m_menuHovered, or the button would light up wherever the pointer is in the row.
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

// A left press on the menu button does not emit clicked(), so opening the menu leaves the
// selection alone. A press elsewhere, with whichever mouse button, emits it, and the table selects
// the entry.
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
    // The pressed look is cleared before the menu opens and whichever button was released, but
    // only a left release still over the button opens the menu. Dragging off the button before
    // letting go cancels.
    setMenuState(over, false);
    if (over && event->button() == Qt::LeftButton) openMenu();
}

namespace {

QString editActionName() { return tr_("Glossary", "glossary.ax.edit", "编辑"); }
QString deleteActionName() { return tr_("Glossary", "glossary.delete", "删除"); }

// One entry of the table as assistive technology reads it: a selectable
// list item named as the entry, with the row menu's two commands as named
// actions, so that a screen-reader user reaches them without the menu.
// It stands for its entry (an id and, for a file that repeats an id, which
// of them) wherever the entry moves, whether or not its row is made.
class GlossaryItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    GlossaryItemAccessible(GlossaryTable* table, QPair<QUuid, int> key) : m_table(table), m_key(std::move(key)) {}

    // Looked up anew at each call, as the entry may have moved or gone since. -1 means that the
    // entry or the table no longer exists, and the other methods test for it before they touch the
    // table.
    qsizetype index() const { return m_table ? m_table->indexOf(m_key.first, m_key.second) : -1; }

    bool isValid() const override { return index() >= 0; }
    // No QObject stands behind an item, so Qt cannot find or delete its interface through one. The
    // table registers the items itself and deletes them by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_table ? m_table->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_table.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const qsizetype i = index();
        if (t != QAccessible::Name || i < 0) return {};
        // Entries past the capacity are listed but inactive: index 199 is the last active one and
        // 200 the first inactive. place() applies the same test to the rows.
        return GlossaryPageModel::accessibilityLabel(m_table->entries().at(i), i < GlossaryPageModel::kCapacity);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const qsizetype i = index();
        if (i < 0) return {};
        const QRect r = m_table->rowRect(i);
        return {m_table->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const qsizetype i = index();
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        // Compares ids alone, so entries that share the selected id are all reported as selected,
        // just as the rows highlight them.
        s.selected = m_table->model() && m_table->model()->selection() == m_key.first;
        s.invisible = !m_table->isVisible();
        // An entry counts as on the screen exactly when it has a row. With 12 rows from index 6,
        // entries 6 to 17 do, and 5 and 18 are offscreen.
        s.offscreen = i < m_table->firstRow() || i >= m_table->firstRow() + m_table->rows().size();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // The translated texts themselves serve as the action names, so doAction() has to compare with
    // the same two functions.
    QStringList actionNames() const override { return {editActionName(), deleteActionName()}; }
    QString localizedActionName(const QString& name) const override { return name; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        const qsizetype i = index();
        if (i < 0 || !m_table->model()) return;
        // Held as a copy, because the commands change the model, and its changed() signal can
        // replace the table's list while they run.
        const GlossaryEntry entry = m_table->entries().at(i);
        if (name == editActionName())
            m_table->model()->edit(entry);
        else if (name == deleteActionName())
            GlossaryRow::askToDelete(m_table->model(), entry);
    }

private:
    QPointer<GlossaryTable> m_table;
    QPair<QUuid, int> m_key;
};

// The table as a list of every entry, whichever rows are made.
class GlossaryTableAccessible : public QAccessibleWidget {
public:
    explicit GlossaryTableAccessible(GlossaryTable* table) : QAccessibleWidget(table, QAccessible::List) {}

    int childCount() const override { return int(std::min<qsizetype>(table()->entries().size(), INT_MAX)); }
    QAccessibleInterface* child(int index) const override { return table()->accessibleItem(index); }
    // Only items of this very table count; another interface, or an item whose entry has gone,
    // gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const GlossaryItemAccessible*>(child);
        return item && item->parent() == this ? int(item->index()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = table()->mapFromGlobal(QPoint(x, y));
        if (!table()->rect().contains(at)) return nullptr;
        // A point within the table can only lie on a row that is made, so searching those is
        // enough however long the list is. A point on the header finds nothing.
        for (qsizetype i = table()->firstRow(); i < table()->firstRow() + table()->rows().size(); ++i)
            if (table()->rowRect(i).contains(at)) return table()->accessibleItem(i);
        return nullptr;
    }

    static QAccessibleInterface* factory(const QString& className, QObject* object) {
        // Qt offers class names of all kinds to an installed factory. The test on the name is what
        // makes the cast below valid, and null leaves the object to other factories.
        if (className != QLatin1String("GlossaryTable")) return nullptr;
        return new GlossaryTableAccessible(static_cast<GlossaryTable*>(object));
    }

private:
    GlossaryTable* table() const { return static_cast<GlossaryTable*>(widget()); }
};

// Division rounding down, for a positive b; plain C++ division rounds towards zero. floorDiv(-1,
// 36) is -1, not 0. place() relies on this when only the header is in view: the end becomes -1 + 1
// = 0, so no row is made.
qsizetype floorDiv(qsizetype a, qsizetype b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

GlossaryTable::GlossaryTable(GlossaryPageModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_header(new QWidget(this)) {
    // The factory is global to the application, so the static initialiser installs it once, with
    // the first table.
    static const bool accessible = [] {
        QAccessible::installFactory(&GlossaryTableAccessible::factory);
        return true;
    }();
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    // Not fixed: while the boxes above follow a new height one after the
    // other, a fixed table would be centred in a box not yet resized, and
    // its rows placed for a moment half a row off.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(tr_("Glossary", "glossary.tab", "术语表"));

    auto* columns = new QHBoxLayout(m_header);
    columns->setContentsMargins(6, 0, 6, 7);
    columns->setSpacing(8);
    const QPalette base = palette();
    auto* sourceHeader = new QLabel(tr_("Glossary", "glossary.column.source", "原词"), m_header);
    auto* targetHeader = new QLabel(tr_("Glossary", "glossary.column.target", "译成"), m_header);
    for (QLabel* label : {sourceHeader, targetHeader}) {
        label->setFont(Appearance::font(Appearance::TextStyle::caption, font()));
        colour(label, Appearance::secondary(base));
    }
    sourceHeader->setFixedWidth(kSourceWidth + 8 + 10);
    columns->addWidget(sourceHeader);
    columns->addWidget(targetHeader);
    columns->addStretch(1);

    // highlight() runs as well because sync() returns early when the list is the same, which is
    // the usual case when only the selection changed.
    connect(model, &GlossaryPageModel::changed, this, [this] {
        sync();
        highlight();
    });
    connect(model, &GlossaryPageModel::selectionChanged, this, [this] { scrollToSelection(); });
    // The page's model goes before the table when the page is deleted.
    connect(model, &QObject::destroyed, this, [this] { m_model = nullptr; });
    watchAncestors();
    sync();
    highlight();
}

GlossaryTable::~GlossaryTable() {
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

int GlossaryTable::headerHeight() const { return m_header->sizeHint().height(); }

// Worked out from the index alone, so it also holds for entries without a row. With a header of 24
// and rows of 36, index 3 starts at 24 + 3 * 36 = 132.
QRect GlossaryTable::rowRect(qsizetype index) const {
    return {0, int(headerHeight() + index * m_rowHeight), width(), m_rowHeight};
}

QSize GlossaryTable::sizeHint() const {
    // Summed in 64 bits and then capped at Qt's largest widget size, so a very long list cannot
    // overflow int.
    const qint64 height = headerHeight() + qint64(m_shown.size()) * m_rowHeight;
    return {m_header->sizeHint().width(), int(std::min<qint64>(height, QWIDGETSIZE_MAX))};
}

// Finds only rows that are made: null can mean that the entry is out of view, not that it is
// missing.
GlossaryRow* GlossaryTable::row(const QUuid& id) const {
    for (GlossaryRow* r : m_rows)
        if (r->entry().id == id) return r;
    return nullptr;
}

// Fills the art that the rows hold by reference, so it must run before place() makes the first of
// them. The pixmaps and button sizes are made once; the row height is computed at each call, as it
// follows the font.
void GlossaryTable::prepareArt() {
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
    m_rowHeight = GlossaryRow::heightIn(font(), m_art);
}

void GlossaryTable::sync() {
    if (!m_model) return;
    const QList<GlossaryEntry> now = m_model->entries();
    // Most changes the model announces leave the list alone (selection,
    // drafts, other settings): a shared list compares at once.
    if (now == m_shown) return;
    prepareArt();
    const bool resized = now.size() != m_shown.size();
    m_shown = now;
    // Must be set before dropGoneItems(), which looks entries up and would otherwise search the
    // index of the old list.
    m_indexStale = true;
    dropGoneItems();
    // With the same number of entries the height is the same, so the layouts above need not be
    // told.
    if (resized) grow();
    place();
    QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
}

void GlossaryTable::grow() {
    updateGeometry();
    // Qt passes a new size up the boxes only as far as a box whose layout
    // has work pending; a form section's box can stay at its old height
    // then. Every layout above is told, and the window's lays them out.
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (QLayout* layout = w->layout()) layout->invalidate();
}

// The part of the table, in its own coordinates, that no ancestor cuts off. It is empty when the
// table is scrolled out of sight.
QRect GlossaryTable::seenPart() const {
    if (!isVisible()) {
        // Not on the screen: the first screenful, ready for when it shows.
        const QScreen* shownOn = screen();
        return {0, 0, width(), shownOn ? shownOn->geometry().height() : 1080};
    }
    QRect seen = rect();
    QPoint offset;
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        // offset is the table's position within the parent, so the parent's area starts at -offset
        // as the table sees it. With the table at y 50 in a content widget scrolled to -300,
        // offset is -250, and a viewport 400 high shows y 250 to 649.
        seen &= QRect(-offset, w->parentWidget()->size());
    }
    return seen;
}

void GlossaryTable::place() {
    // The row height is a divisor below, so nothing can be placed before prepareArt() has set it.
    if (m_rowHeight <= 0 || !m_model) return;
    const qsizetype count = m_shown.size();
    const QRect seen = seenPart();
    qsizetype first = 0;
    qsizetype end = 0;
    if (!seen.isEmpty() && count > 0) {
        const int top = headerHeight();
        // The range runs from first up to, but not including, end. With a header of 24, rows of 36
        // and y 250 to 649 in view, first is 226 / 36 = 6 and end is 625 / 36 + 1 = 18, so 12 rows
        // are needed. The clamps keep both within the list and end no less than first.
        first = std::clamp<qsizetype>(floorDiv(seen.top() - top, m_rowHeight), 0, count);
        end = std::clamp<qsizetype>(floorDiv(seen.bottom() - top, m_rowHeight) + 1, first, count);
    }

    // A row on the screen keeps showing its entry wherever it moves; the
    // rows of entries that left the screen show those that came into it.
    QHash<QUuid, GlossaryRow*> byId;
    QList<GlossaryRow*> spare;
    for (GlossaryRow* r : std::as_const(m_rows)) {
        // A stored list may repeat an id. One row per id is kept for matching and further ones
        // become spare.
        if (byId.contains(r->entry().id))
            spare.append(r);
        else
            byId.insert(r->entry().id, r);
    }
    QList<GlossaryRow*> rows(end - first, nullptr);
    // take() removes the row from the map, so a second entry with the same id does not get the
    // same widget. It stays null here and is given a spare or a new row below.
    for (qsizetype i = first; i < end; ++i)
        if (GlossaryRow* r = byId.take(m_shown.at(i).id)) rows[i - first] = r;
    for (GlossaryRow* r : std::as_const(byId))
        spare.append(r);
    const std::optional<QUuid> selection = m_model->selection();
    const bool focused = hasFocus();
    for (qsizetype i = first; i < end; ++i) {
        GlossaryRow*& r = rows[i - first];
        const bool active = i < GlossaryPageModel::kCapacity;
        if (!r && !spare.isEmpty()) r = spare.takeLast();
        if (r) {
            r->setEntry(m_shown.at(i), active);
        } else {
            // r refers to a slot of the local list, so the handler below captures a copy of the
            // pointer, which still holds after this call.
            r = new GlossaryRow(m_model, m_shown.at(i), active, m_art, this);
            // The row may show another entry later: a click selects what it shows.
            connect(r, &GlossaryRow::clicked, this, [this, row = r] {
                if (!m_model) return;
                // Selected before the focus arrives, since focusInEvent() asks the model to see
                // that an entry is selected and should find this one.
                m_model->setSelection(row->entry().id);
                setFocus(Qt::MouseFocusReason);
            });
        }
        r->setHighlighted(focused && selection == r->entry().id);
        r->setGeometry(rowRect(i));
        // Qt keeps a child hidden when it is added to a parent already shown, so a new row has to
        // be shown explicitly.
        if (r->isHidden()) r->show();
    }
    // Rows still spare are deleted, so the number of widgets follows the visible height and not
    // the length of the list.
    qDeleteAll(spare);
    m_rows = std::move(rows);
    // Belongs with m_rows: m_rows[k] shows the entry at m_first + k. The accessible classes rely
    // on the two being set together.
    m_first = first;
}


// Scrolling moves a widget above the table, not the table within its parent, so the table hears of
// it only by filtering the events of its ancestors up to the window. The old filters come off
// first, and the guarded pointers skip ancestors deleted meanwhile.
void GlossaryTable::watchAncestors() {
    for (const QPointer<QWidget>& w : std::as_const(m_watched))
        if (w) w->removeEventFilter(this);
    m_watched.clear();
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
}

bool GlossaryTable::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A new parent anywhere above changes the whole chain, so it is walked again before the rows
    // are placed. The filter only observes; the event still reaches the watched widget.
    case QEvent::ParentChange: watchAncestors(); [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show: place(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool GlossaryTable::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange: watchAncestors(); [[fallthrough]];
    case QEvent::Show:
    case QEvent::Move:
        place();
        break;
    case QEvent::Resize:
        // The header is in no layout of the table, so it is given its geometry by hand.
        m_header->setGeometry(0, 0, width(), headerHeight());
        place();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        if (m_rowHeight > 0) {
            // In this order because grow() announces a size hint that is computed from the row
            // height, and place() divides by it.
            prepareArt();
            grow();
            place();
        }
        break;
    default: break;
    }
    return handled;
}

// A row is highlighted only while the table has the focus and the row's id is selected. place()
// applies the same rule to the rows it sets up.
void GlossaryTable::highlight() {
    if (!m_model) return;
    const std::optional<QUuid> selection = m_model->selection();
    for (GlossaryRow* r : std::as_const(m_rows))
        r->setHighlighted(hasFocus() && selection == r->entry().id);
}

void GlossaryTable::scrollToSelection() {
    if (!m_model) return;
    const std::optional<QUuid> selection = m_model->selection();
    if (!selection) return;
    // The selected entry may have no row yet, so its place is computed from its index. Scrolling
    // there moves the content widget, and the event filter then has place() make the row.
    const qsizetype index = indexOf(*selection);
    if (index < 0) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()) {
            // The row and 20 px around it, as the scroll area shows a child.
            const QRect r = rowRect(index);
            const QPoint centre = mapTo(scroll->widget(), r.center());
            // The margins count from the row's centre: for a row 36 high, 18 + 20 = 38 above and
            // below. Only the nearest scroll area is moved.
            scroll->ensureVisible(centre.x(), centre.y(), r.width() / 2, r.height() / 2 + 20);
            return;
        }
}

// Built on the first lookup after a change of the list. For ids A, B, A, A the first places are A
// at 0 and B at 1, and the repeats are (A, 1) at 2 and (A, 2) at 3. Repeats are kept apart, so a
// list without them fills one map only.
void GlossaryTable::buildIndex() const {
    if (!m_indexStale) return;
    m_indexStale = false;
    m_firstIndex.clear();
    m_repeatIndex.clear();
    m_repeatOccurrence.clear();
    m_firstIndex.reserve(m_shown.size());
    QHash<QUuid, int> repeats;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const QUuid& id = m_shown.at(i).id;
        if (!m_firstIndex.contains(id)) {
            m_firstIndex.insert(id, i);
            continue;
        }
        const int occurrence = ++repeats[id];
        m_repeatIndex.insert({id, occurrence}, i);
        m_repeatOccurrence.insert(i, occurrence);
    }
}

qsizetype GlossaryTable::indexOf(const QUuid& id, int occurrence) const {
    buildIndex();
    if (occurrence == 0) return m_firstIndex.value(id, -1);
    return m_repeatIndex.value({id, occurrence}, -1);
}

// Items are made when first asked for and then kept under id and occurrence, so a client holding
// one follows the entry as it moves. An index that is no repeat has occurrence 0.
QAccessibleInterface* GlossaryTable::accessibleItem(qsizetype index) {
    if (index < 0 || index >= m_shown.size()) return nullptr;
    buildIndex();
    const ItemKey key{m_shown.at(index).id, m_repeatOccurrence.value(index, 0)};
    auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        it = m_items.insert(key, QAccessible::registerAccessibleInterface(new GlossaryItemAccessible(this, key)));
    return QAccessible::accessibleInterface(*it);
}

void GlossaryTable::dropGoneItems() {
    // While no item has been asked for, this also spares building the index.
    if (m_items.isEmpty()) return;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (indexOf(it.key().first, it.key().second) >= 0) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(*it);
        // erase() returns the next position; the iterator to the removed item must not be
        // advanced.
        it = m_items.erase(it);
    }
}

void GlossaryTable::keyPressEvent(QKeyEvent* event) {
    // The page's model goes first while the page is torn down.
    if (!m_model) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    // Returning without the base class leaves the event accepted, so a scroll area above does not
    // scroll for the same key.
    case Qt::Key_Up: m_model->moveSelection(-1); return;
    case Qt::Key_Down: m_model->moveSelection(+1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto entry = m_model->selectedEntry()) {
            m_model->edit(*entry);
            return;
        }
        // With nothing selected, Enter goes on to the base class, which leaves it for the widgets
        // above.
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Without a selection this passes none, so no confirmation is asked for.
        m_model->setConfirmingDelete(m_model->selectedEntry());
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void GlossaryTable::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (m_model) m_model->focusTable();
    // Needed even if focusTable() changed nothing: an entry selected earlier only gets its
    // highlight now that the table has the focus.
    highlight();
}

void GlossaryTable::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    highlight();
}
