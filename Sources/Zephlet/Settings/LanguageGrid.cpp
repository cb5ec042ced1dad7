#include "Zephlet/Settings/LanguageGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Symbol.h"

namespace {
constexpr int kCellHeight = 28;
constexpr int kCheckWidth = 12;

QFont nameFont(const QFont& base, bool semibold) {
    QFont font = Appearance::font(Appearance::TextStyle::body, base);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}
QFont tagFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(10);
    return font;
}
} // namespace

QString LanguageGrid::onlineOnlyTag() { return tr_("LanguagePair", "languagePair.onlineOnly", "仅联网"); }

int LanguageGrid::cellWidth(const QList<LanguageOption>& entries, bool target, const QFont& base) {
    const QFontMetricsF names(nameFont(base, true));
    const QFontMetricsF tags(tagFont(base));
    const qreal tag = tags.horizontalAdvance(onlineOnlyTag()) + 4;
    qreal widest = 0;
    for (const LanguageOption& option : entries)
        widest = std::max(widest, names.horizontalAdvance(LanguagePair::name(option.id, target)) +
                                      (option.onlineOnly ? tag : 0));
    const int width = entries.isEmpty() ? 36 : int(std::ceil(widest + 36));
    return std::clamp(width, 130, 250);
}

int LanguageGrid::columns(int cellWidth, std::optional<int> maxWidth) {
    if (!maxWidth) return 4;
    if (*maxWidth >= 4 * cellWidth + 12 + 24) return 4;
    if (*maxWidth >= 3 * cellWidth + 8 + 24) return 3;
    return 2;
}

LanguageCell::LanguageCell(LanguageOption option, bool target, bool selected, int width, QWidget* parent)
    : QAbstractButton(parent), m_option(std::move(option)), m_target(target), m_selected(selected), m_width(width) {
    setText(LanguagePair::name(m_option.id, m_target));
    setToolTip(text());
    setFixedSize(m_width, kCellHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

QSize LanguageCell::sizeHint() const { return {m_width, kCellHeight}; }

void LanguageCell::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LanguageCell::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LanguageCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    if (isDown()) painter.setOpacity(0.6);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    if (m_selected) {
        QColor accent = Appearance::accent(pal);
        accent.setAlphaF(0.16f);
        painter.fillPath(shape, accent);
    } else if (m_hovered || hasFocus()) {
        painter.fillPath(shape, Appearance::primary(pal, 0.07));
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int padding = 8;
    int x = padding;
    auto place = [&](int w) { return rtl ? width() - x - w : x; };
    if (m_selected) {
        const QPixmap check = Symbol::pixmap(QStringLiteral("checkmark"), Appearance::primary(pal), 11,
                                             devicePixelRatioF());
        painter.drawPixmap(place(kCheckWidth), (height() - 11) / 2, check);
    }
    x += kCheckWidth + 4;
    const QFontMetrics tagMetrics(tagFont(font()));
    const QString tag = LanguageGrid::onlineOnlyTag();
    const int tagWidth = m_option.onlineOnly ? tagMetrics.horizontalAdvance(tag) : 0;
    const int available = width() - x - padding - (m_option.onlineOnly ? tagWidth + 4 : 0);
    // The name shrinks to 0.75 of its size before it is cut.
    QFont font = nameFont(this->font(), m_selected);
    const qreal full = font.pixelSize() > 0 ? font.pixelSize() : 13;
    for (qreal scale = 1.0; scale >= 0.75; scale -= 0.05) {
        font.setPixelSize(qMax(1, int(full * scale)));
        if (QFontMetrics(font).horizontalAdvance(text()) <= available) break;
    }
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
    const int nameWidth = metrics.horizontalAdvance(shown);
    painter.setFont(font);
    painter.setPen(Appearance::primary(pal));
    painter.drawText(QRect(place(nameWidth), 0, nameWidth, height()), Qt::AlignVCenter, shown);
    if (m_option.onlineOnly) {
        x += nameWidth + 4;
        painter.setFont(tagFont(this->font()));
        painter.setPen(Appearance::secondary(pal));
        painter.drawText(QRect(place(tagWidth), 0, tagWidth, height()), Qt::AlignVCenter, tag);
    }
}

LanguageGrid::LanguageGrid(const QString& title, bool includeAuto, QList<LanguageOption> languages,
                           const QString& selection, std::optional<int> maxWidth,
                           std::function<void(const QString&)> choose, QWidget* parent)
    : QWidget(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    QList<LanguageOption> entries;
    if (includeAuto) entries.append({QStringLiteral("auto"), false});
    entries.append(languages);
    const bool target = !includeAuto;
    const int width = cellWidth(entries, target, font());
    m_columns = columns(width, maxWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Appearance::font(Appearance::TextStyle::callout, font()));
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, Appearance::secondary(palette()));
    heading->setPalette(headingPalette);
    heading->setIndent(24);
    column->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < entries.size(); ++i) {
        auto* cell = new LanguageCell(entries.at(i), target, entries.at(i).id == selection, width, this);
        m_cells.append(cell);
        const QString id = entries.at(i).id;
        connect(cell, &QAbstractButton::clicked, this, [choose, id] { choose(id); });
        grid->addWidget(cell, i / m_columns, i % m_columns, Qt::AlignLeading);
    }
    column->addLayout(grid);
}

void LanguageGrid::preview(bool target) {
    detach([](bool target) -> Task<void> {
        const QList<LanguageOption> languages = co_await LanguageOptions::load();
        Prefs& prefs = Prefs::shared();
        const QString current = target ? prefs.foreignLanguage() : prefs.typingSource();
        const QString title = target ? tr_("LanguagePair", "languagePair.pickTarget", "选择要翻译的语言")
                                     : tr_("LanguagePair", "languagePair.pickSource", "选择原文语言");
        auto* grid = new LanguageGrid(title, !target, LanguagePair::menu(LanguagePair::options(languages, current), !target),
                                      current, std::nullopt, [](const QString&) {});
        grid->setWindowFlags(Qt::Window);
        grid->setAttribute(Qt::WA_DeleteOnClose);
        grid->adjustSize();
        WindowFront::centre(grid);
        WindowFront::bringForward(grid);
        Snapshot::save(grid, QStringLiteral("language-grid"), 1.0);
    }(target));
}
