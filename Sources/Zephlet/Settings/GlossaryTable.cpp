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
#include <QToolButton>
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

QLabel* elided(const QString& text, int width, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    label->setToolTip(text);
    return label;
}

void colour(QWidget* widget, const QColor& c) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, c);
    widget->setPalette(palette);
}

// The "不翻" capsule, painted rather than styled: a style sheet per row
// costs more than the whole row.
class Tag : public QLabel {
public:
    Tag(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setContentsMargins(6, 1, 6, 1);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Appearance::primary(palette(), 0.07));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

QString GlossaryRow::Art::languageName(const QString& identifier) {
    auto it = languageNames.constFind(identifier);
    if (it == languageNames.constEnd()) it = languageNames.insert(identifier, LanguagePair::name(identifier, false));
    return *it;
}

GlossaryRow::GlossaryRow(GlossaryPageModel* model, const GlossaryEntry& entry, bool active, Art& art,
                         QWidget* parent)
    : QWidget(parent), m_model(model), m_entry(entry), m_active(active), m_menu(new QToolButton(this)) {
    installAccessibility();
    const QPalette base = palette();
    const QColor text = active ? Appearance::primary(base) : Appearance::primary(base, 0.35);
    const QColor secondary = active ? Appearance::secondary(base) : Appearance::primary(base, 0.3);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 7, 6, 7);
    line->setSpacing(8);

    auto* source = elided(entry.source, kSourceWidth, this);
    source->setFixedWidth(kSourceWidth);
    colour(source, text);
    line->addWidget(source);
    auto* arrow = new QLabel(this);
    arrow->setPixmap(art.arrow);
    arrow->setFixedWidth(10);
    line->addWidget(arrow);
    if (entry.target) {
        auto* target = elided(*entry.target, 150, this);
        colour(target, text);
        line->addWidget(target, 0);
        if (entry.language) {
            auto* language = new QLabel(art.languageName(*entry.language), this);
            language->setTextFormat(Qt::PlainText);
            language->setFont(Appearance::font(Appearance::TextStyle::caption, font()));
            colour(language, secondary);
            line->addWidget(language);
        }
    } else {
        auto* tag = new Tag(tr_("Glossary", "glossary.keep", "不翻"), this);
        tag->setFont(Appearance::font(Appearance::TextStyle::caption, font()));
        colour(tag, secondary);
        line->addWidget(tag);
    }
    line->addStretch(1);
    line->addSpacing(8);

    m_menu->setAutoRaise(true);
    m_menu->setFocusPolicy(Qt::NoFocus);
    m_menu->setIcon(QIcon(art.more));
    m_menu->setAccessibleName(tr_("Glossary", "glossary.more", "更多"));
    // The menu is made when asked for: two hundred menus up front would
    // cost more than the page.
    connect(m_menu, &QToolButton::clicked, this, [this] {
        QMenu* menu = makeMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height())));
    });
    line->addWidget(m_menu);

    setAccessibleName(GlossaryPageModel::accessibilityLabel(entry, active));
    setAttribute(Qt::WA_StyledBackground, false);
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
    // The divider above every row.
    painter.fillRect(QRect(6, 0, width() - 12, 1), Appearance::primary(palette(), 0.08));
    if (!m_highlighted) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Appearance::accent(palette());
    fill.setAlphaF(0.18);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, fill);
}

void GlossaryRow::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    Q_EMIT clicked();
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
        if (m_model->entries() != m_shown) rebuild();
        highlight();
    });
    connect(model, &GlossaryPageModel::selectionChanged, this, [this] { scrollToSelection(); });
    rebuild();
    highlight();
}

GlossaryRow* GlossaryTable::row(const QUuid& id) const {
    for (GlossaryRow* r : m_rows)
        if (r->entry().id == id) return r;
    return nullptr;
}

void GlossaryTable::rebuild() {
    m_shown = m_model->entries();
    if (m_art.arrow.isNull()) {
        m_art.arrow = Symbol::pixmap(QStringLiteral("arrow.forward"), Appearance::primary(palette(), 0.3), 10,
                                     devicePixelRatioF());
        m_art.more = Symbol::pixmap(QStringLiteral("ellipsis.circle"), Appearance::secondary(palette()), 16,
                                    devicePixelRatioF());
    }
    // Built hidden, then shown at once: rows added to a shown table would
    // each be polished and laid out on their own.
    const bool shown = isVisible();
    const bool focused = hasFocus();
    if (shown) hide();
    // Rows go; the column header stays.
    while (m_column->count() > 1) {
        QLayoutItem* item = m_column->takeAt(1);
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        auto* row = new GlossaryRow(m_model, m_shown.at(i), i < GlossaryPageModel::kCapacity, m_art, this);
        const QUuid id = row->entry().id;
        connect(row, &GlossaryRow::clicked, this, [this, id] {
            m_model->setSelection(id);
            setFocus(Qt::MouseFocusReason);
        });
        m_column->addWidget(row);
        m_rows.append(row);
    }
    if (shown) show();
    if (focused) setFocus(Qt::OtherFocusReason);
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
