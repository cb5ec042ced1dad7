#include "Zephlet/Settings/SettingsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Zephlet/Views/Appearance.h"

namespace SettingsForm {

QWidget* page(QWidget* parent) {
    auto* page = new QWidget(parent);
    setUpPage(page);
    return page;
}

QVBoxLayout* setUpPage(QWidget* page, int spacing) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(spacing);
    page->setFixedWidth(kWidth);
    return column;
}

QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* rows = new QVBoxLayout(widget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    return rows;
}

QVBoxLayout* pageLayout(QWidget* page) { return static_cast<QVBoxLayout*>(page->layout()); }

QLabel* secondaryLabel(const QString& text, QWidget* parent, bool caption) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Appearance::font(caption ? Appearance::TextStyle::caption : Appearance::TextStyle::body,
                                    parent ? parent->font() : label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Appearance::secondary(parent ? parent->palette() : palette));
    label->setPalette(palette);
    return label;
}

} // namespace SettingsForm

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent), m_box(new QFrame(this)), m_rows(new QVBoxLayout(m_box)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header, this);
        title->setTextFormat(Qt::PlainText);
        title->setFont(Appearance::font(Appearance::TextStyle::headline, font()));
        title->setIndent(4);
        column->addWidget(title);
    }
    m_box->setObjectName(QStringLiteral("formBox"));
    const QColor fill = Appearance::primary(palette(), 0.04);
    const QColor line = Appearance::primary(palette(), 0.1);
    m_box->setStyleSheet(QStringLiteral("QFrame#formBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(fill.name(QColor::HexArgb), line.name(QColor::HexArgb)));
    m_rows->setContentsMargins(12, 4, 12, 4);
    m_rows->setSpacing(0);
    column->addWidget(m_box);
}

void FormSection::addRow(QWidget* row) {
    if (m_count++ > 0) {
        auto* rule = new QFrame(m_box);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                .arg(Appearance::primary(palette(), 0.08).name(QColor::HexArgb)));
        m_rows->addWidget(rule);
    }
    row->setParent(m_box);
    row->setContentsMargins(0, 6, 0, 6);
    m_rows->addWidget(row);
}

QWidget* FormSection::addLabelledRow(const QString& title, const QString& note, QWidget* content) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    auto* heading = new QLabel(title, row);
    heading->setTextFormat(Qt::PlainText);
    // A long translation wraps beside its control instead of pushing the
    // row past the page's fixed width.
    heading->setWordWrap(true);
    labels->addWidget(heading);
    if (!note.isEmpty()) labels->addWidget(SettingsForm::secondaryLabel(note, row));
    line->addLayout(labels, 1);
    if (content) {
        content->setParent(row);
        line->addWidget(content, 0, Qt::AlignVCenter);
    }
    addRow(row);
    return row;
}
