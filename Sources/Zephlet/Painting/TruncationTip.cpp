#include "Zephlet/Painting/TruncationTip.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/Platform.h"
#include "Zephlet/Painting/OverlayFlags.h"
#include "Zephlet/Painting/TruncationHover.h"
#include "Zephlet/Views/Appearance.h"

namespace {
constexpr double wrapWidth = 360;
constexpr int maxLines = 12;
} // namespace

TruncationTip::TruncationTip() : m_panel(std::make_unique<QWidget>()) {
    OverlayFlags::apply(*m_panel, false);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("QWidget { background: palette(tool-tip-base); border-radius: 6px; }"));
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(8, 6, 8, 6);
    m_label = new QLabel(m_panel.get());
    m_label->setWordWrap(true);
    QFont font = m_label->font();
    font.setPixelSize(12);
    m_label->setFont(font);
    m_label->setMaximumWidth(int(wrapWidth));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Appearance::primary(QGuiApplication::palette()));
    m_label->setPalette(palette);
    layout->addWidget(m_label);
}

TruncationTip::~TruncationTip() = default;

QString TruncationTip::clipped(const QString& text, const QFont& font, double width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    int count = 0;
    qsizetype end = text.size();
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (++count > lines) {
            more = true;
            break;
        }
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (!more) return text;
    // Room for the ellipsis at the end of the last line.
    QString cut = text.left(end).trimmed();
    if (cut.size() > 1) cut.chop(1);
    return cut + QChar(u'\u2026');
}

QString TruncationTip::shownText() const { return m_label->text(); }

void TruncationTip::show(const QString& text, const QPointF& point) {
    m_label->setText(clipped(text, m_label->font(), wrapWidth, maxLines));
    m_panel->adjustSize();
    const QSizeF size = m_panel->sizeHint();
    QRectF visible;
    if (const auto screen = Platform::screens().screenContaining(point)) {
        visible = screen->visibleFrame;
    } else if (const auto main = Platform::screens().mainScreen()) {
        visible = main->visibleFrame;
    }
    const QPointF origin = TruncationHover::tipOrigin(point, size, visible);
    m_panel->setGeometry(Platform::Coordinates::toQt(QRectF(origin, size)));
    m_panel->show();
    m_panel->raise();
}

void TruncationTip::hide() { m_panel->hide(); }
