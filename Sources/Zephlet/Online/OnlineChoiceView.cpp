/*
 * Builds the question whether to translate online or on this device, as two clickable cards over a
 * privacy notice with a link. OnlineChoiceView puts the question above OnlineChoiceCards, whose
 * cards report a click to the caller's choose function as true for online and false for local.
 * Nothing here stores the answer or moves the mark: a card's chosen state is fixed when it is
 * built, so showing another choice takes new cards. Cards, dot and link paint themselves, while
 * the notice measures its text and places its two children by hand.
 */
#include "Zephlet/Online/OnlineChoiceView.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Online/PrivacyPolicy.h"
#include "Zephlet/Views/Appearance.h"

namespace {

constexpr double kCardRadius = 10;
constexpr int kCardInset = 14;
constexpr int kDotSize = 16;
constexpr int kRowGap = 4;    // notice text to link, on one row
constexpr int kColumnGap = 2; // wrapped notice to link
const QString kRelayService = QStringLiteral("Cloudflare");

// A label that shows its text as given; secondary text steps back in the
// palette's faint text colour (which follows a change of palette).
QLabel* plainLabel(const QString& text, Appearance::TextStyle style, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Appearance::font(style, label->font()));
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A pen is centred on its path, so the path is pulled in by half the line width to keep the whole
// stroke inside rect. With width 2 and radius 10 it is inset by 1 and gets radius 9, so the
// stroke's outer edge follows the radius-10 corner.
QPainterPath roundedInside(const QRectF& rect, double lineWidth, double radius) {
    const double half = lineWidth / 2;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    return path;
}

} // namespace

// RadioDot

RadioDot::RadioDot(bool on, QWidget* parent) : QWidget(parent), m_on(on) {
    // paintEvent draws in fixed coordinates, so the widget must not be stretched.
    setFixedSize(kDotSize, kDotSize);
    setAccessibleName(QString());
    // A press on the dot must reach the card beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadioDot::setOn(bool on) {
    m_on = on;
    update();
}

void RadioDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, kDotSize, kDotSize);
    if (m_on) {
        p.setPen(Qt::NoPen);
        p.setBrush(Appearance::accent(palette()));
        p.drawEllipse(r);
        p.setBrush(Qt::white);
        // The white centre is 6 wide and starts at (16 - 6) / 2 = 5; another kDotSize needs new
        // numbers here.
        p.drawEllipse(QRectF(5, 5, 6, 6));
        return;
    }
    const double width = highContrast ? 1.5 : 1.0;
    p.setPen(QPen(Appearance::primary(palette(), highContrast ? 0.5 : 0.3), width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

// ChoiceCard

ChoiceCard::ChoiceCard(const QString& title, const QString& detail, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_selected(selected), m_dot(new RadioDot(selected, this)) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(selected); // read out as the chosen card
    // Works only on a checkable button, so it must follow setCheckable.
    setChecked(selected);
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    QLabel* titleLabel = plainLabel(title, Appearance::TextStyle::headline, false, this);
    row->addWidget(titleLabel, 1, Qt::AlignVCenter);
    column->addLayout(row);
    QLabel* detailLabel = plainLabel(detail, Appearance::TextStyle::subheadline, true, this);
    detailLabel->setWordWrap(true);
    auto* indented = new QHBoxLayout; // under the title
    indented->setSpacing(0);
    // Dot width plus the title row's spacing, 16 + 8 = 24, so that the detail starts level with
    // the title; change it together with that spacing.
    indented->addSpacing(kDotSize + 8);
    indented->addWidget(detailLabel, 1);
    column->addLayout(indented);
    column->addStretch(1);
    for (QLabel* label : {titleLabel, detailLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, kCardRadius, kCardRadius);
    p.fillPath(shape, Appearance::primary(palette(), isDown() ? 0.12 : 0.05));
    QColor border;
    double width;
    if (m_selected) {
        border = Appearance::accent(palette());
        width = 2;
    } else if (highContrast) {
        border = Appearance::primary(palette(), 0.5);
        width = 1.5;
    } else {
        border = Appearance::primary(palette(), 0.15);
        width = 1;
    }
    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedInside(r, width, kCardRadius));
}

// LearnMoreLink

LearnMoreLink::LearnMoreLink(const QString& section, const QString& about, QWidget* parent)
    : QAbstractButton(parent), m_section(section) {
    setText(tr_("Settings", "onboarding.learnMore", "了解更多"));
    setFont(Appearance::font(Appearance::TextStyle::subheadline, font()));
    setAccessibleDescription(about);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // never compressed
    connect(this, &QAbstractButton::clicked, this,
            [this] { QDesktopServices::openUrl(PrivacyPolicy::url(m_section)); });
}

// The size is that of the text alone, without a button's frame, plus one spare pixel of width.
// NoticeWithLearnMore builds its row and height sums on this value.
QSize LearnMoreLink::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 1, fm.height());
}

void LearnMoreLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f = font();
    // The underline goes on a copy, so that font(), which sizeHint measures, stays as set.
    f.setUnderline(m_hover);
    p.setFont(f);
    QColor ink = Appearance::accent(palette());
    if (isDown()) ink = ink.darker(130);
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

void LearnMoreLink::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LearnMoreLink::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// NoticeWithLearnMore

NoticeWithLearnMore::NoticeWithLearnMore(const QString& text, const QString& section, const QString& about, bool center,
                                         QWidget* parent)
    : QWidget(parent), m_text(text), m_center(center),
      m_label(plainLabel(text, Appearance::TextStyle::subheadline, true, this)),
      m_link(new LearnMoreLink(section, about, this)) {
    // There is no layout inside, so the policy has to tell the parent's layout that the height
    // depends on the width; otherwise a wrapped notice might not get the room it needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int NoticeWithLearnMore::textWidth() const { return QFontMetrics(m_label->font()).horizontalAdvance(m_text) + 1; }

// For a text of 300 and a link of 50 the row needs 300 + 4 + 50 = 354, so 354 fits and 353 wraps.
// place() and heightForWidth() both decide by this test and so agree on the layout.
bool NoticeWithLearnMore::fitsOnOneRow(int width) const {
    return textWidth() + kRowGap + m_link->sizeHint().width() <= width;
}

int NoticeWithLearnMore::heightForWidth(int width) const {
    const QFontMetrics fm(m_label->font());
    if (fitsOnOneRow(width)) return std::max(fm.height(), m_link->sizeHint().height());
    // The very tall rectangle leaves the width as the only limit, and max keeps it at 1 or more.
    // place() measures the same way; change both together, or the link lands outside the height
    // asked for. A wrapped text of 32 and a link of 16 give 32 + 2 + 16 = 50.
    const QRect wrapped = fm.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, m_text);
    return wrapped.height() + kColumnGap + m_link->sizeHint().height();
}

QSize NoticeWithLearnMore::sizeHint() const {
    const int width = textWidth() + kRowGap + m_link->sizeHint().width();
    return QSize(width, heightForWidth(width));
}

// The link's width is the least one asked for. The notice cannot fit beside the link there, so the
// height is that of the text wrapped to the link's width.
QSize NoticeWithLearnMore::minimumSizeHint() const {
    return QSize(m_link->sizeHint().width(), heightForWidth(m_link->sizeHint().width()));
}

void NoticeWithLearnMore::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void NoticeWithLearnMore::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Neither change has to alter the size, so resizeEvent may not come and the children are
    // placed again here.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) place();
}

void NoticeWithLearnMore::place() {
    const int w = width();
    const QSize link = m_link->sizeHint();
    auto put = [this](QWidget* child, const QRect& logical) {
        // Callers give left-to-right rectangles, which are mirrored for right-to-left: in a width
        // of 400, x 0 with width 50 becomes x 350.
        child->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    };
    if (fitsOnOneRow(w)) {
        // Both branches set wrapping and alignment, because the same label moves between the two
        // layouts as the width changes.
        m_label->setWordWrap(false);
        m_label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        const int text = textWidth();
        const int height = QFontMetrics(m_label->font()).height();
        put(m_label, QRect(0, 0, text, height));
        put(m_link, QRect(text + kRowGap, 0, link.width(), link.height()));
        return;
    }
    m_label->setWordWrap(true);
    m_label->setAlignment((m_center ? Qt::AlignHCenter : Qt::AlignLeading) | Qt::AlignTop);
    const QFontMetrics fm(m_label->font());
    const int textHeight = fm.boundingRect(QRect(0, 0, std::max(1, w), 100000), Qt::TextWordWrap, m_text).height();
    put(m_label, QRect(0, 0, w, textHeight));
    const int x = m_center ? (w - link.width()) / 2 : 0;
    put(m_link, QRect(x, textHeight + kColumnGap, link.width(), link.height()));
}

// OnlineChoiceCards

QString OnlineChoiceCards::noticeText(const QString& serviceName) {
    if (serviceName.isEmpty())
        return tr_("Online", "choice.notice.unavailable", "这个版本没有联网翻译：翻译只在本机进行。");
    // The promise not to store the text or train on it is tied to this exact name; another service
    // gets the wording without it.
    if (serviceName == kRelayService)
        return tr_("Online", "choice.notice", "联网会把要翻的字发给 %1 的 AI，不保存、不拿去训练；设置里可改。")
            .arg(serviceName);
    return tr_("Online", "choice.notice.direct", "联网会把要翻的字发给 %1 的 AI；设置里可改。").arg(serviceName);
}

// An empty selected equals neither true nor false, so both cards start unmarked. Without a service
// the online card is unmarked even when selected is true.
OnlineChoiceCards::OnlineChoiceCards(const QString& serviceName, std::optional<bool> selected,
                                     std::function<void(bool)> choose, QWidget* parent)
    : QWidget(parent),
      // Without a service online translation cannot work: the card says so
      // and recommends nothing.
      m_online(serviceName.isEmpty()
                   ? new ChoiceCard(tr_("Online", "choice.online.titleUnavailable", "联网翻译"),
                                    tr_("Online", "choice.online.unavailable", "这个版本用不了"), false, this)
                   : new ChoiceCard(tr_("Online", "choice.online.title", "联网翻译（推荐）"),
                                    tr_("Online", "choice.online.detail", "更准、更自然"), selected == true, this)),
      m_local(new ChoiceCard(tr_("Online", "choice.local.title", "只用本机"),
                             tr_("Online", "choice.local.detail", "专业词、口语差一些"), selected == false, this)),
      m_notice(new NoticeWithLearnMore(noticeText(serviceName), QStringLiteral("s4"),
                                       tr_("Online", "choice.title", "翻译用哪种方式？"), false, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_online, 1);
    row->addWidget(m_local, 1);
    column->addLayout(row);
    column->addWidget(m_notice);
    // A disabled button emits no clicked, so choose(true) cannot come from this card without a
    // service.
    m_online->setEnabled(!serviceName.isEmpty());
    connect(m_online, &QAbstractButton::clicked, this, [choose] { choose(true); });
    connect(m_local, &QAbstractButton::clicked, this, [choose] { choose(false); });
}

// OnlineChoiceView

OnlineChoiceView::OnlineChoiceView(const QString& serviceName, std::function<void(bool)> choose, QWidget* parent)
    : QWidget(parent), m_cards(new OnlineChoiceCards(serviceName, std::nullopt, std::move(choose), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    QLabel* title =
        plainLabel(tr_("Online", "choice.title", "翻译用哪种方式？"), Appearance::TextStyle::title3, false, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(m_cards);
    // The height stays free to follow the content. Inside the margins 520 - 44 = 476 are left, and
    // with the gap of 12 each card gets 232.
    setFixedWidth(520);
}
