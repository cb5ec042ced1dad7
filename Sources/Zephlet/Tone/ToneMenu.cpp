/*
 * Builds the tone menu and paints it with its own proxy style. make() puts the tone on each tone
 * item as data, and its detail line and symbol as dynamic properties. The style knows tone items
 * by the detail property and, section headers apart, leaves other items such as the footnote to
 * the application's style. A triggered item goes through the Handler, which passes the tone to
 * `pick` only if the item carries a Choice. Sizing and drawing share the constants and fonts
 * below, so a change to one needs the same change in the other.
 */
#include "Zephlet/Tone/ToneMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Tone/ToneSymbol.h"
#include "Zephlet/Views/Appearance.h"

namespace ToneMenu {

namespace {

// Property names that link make() to the style. Only an item with a valid detail property gets the
// two-line layout.
const char* const kDetail = "zephletDetail";
const char* const kSymbol = "zephletSymbol";

// Geometry of a tone item, in points.
constexpr int kEdge = 8;        // item edge to the check mark
constexpr int kCheck = 14;      // check mark box
constexpr int kSymbolGap = 6;   // check mark to symbol
constexpr int kSymbolSize = 16; // symbol box
constexpr int kTextGap = 8;     // symbol to text
constexpr int kTrailing = 14;   // text to the item's far edge
constexpr int kKeyGap = 28;     // title to the key hint
constexpr int kPadY = 5;
constexpr int kLineGap = 1;

int textStart() { return kEdge + kCheck + kSymbolGap + kSymbolSize + kTextGap; }

// pixelSize() is -1 for a font set in points, so the size is scaled in whichever unit is in use.
// 13 pixels give int(11.05) = 11, and 10 give 8, which is raised to the floor of 9.
QFont detailFont(const QFont& font) {
    QFont f = font;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(9, int(f.pixelSize() * 0.85)));
    else
        f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    return f;
}

QFont headerFont(const QFont& font) {
    QFont f = detailFont(font);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Draws tone items in two lines (name over detail) with the tone's symbol,
// and section headers as small bold captions; everything else as the
// application's style does.
class ToneMenuStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // With a base style that does not support sections, QMenu would otherwise show the header
        // as a bare separator line without its text.
        if (hint == SH_Menu_SupportsSections) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator && !item->text.isEmpty()) {
            const QFontMetrics fm(headerFont(item->font));
            return QSize(kEdge * 2 + fm.horizontalAdvance(item->text), fm.height() + 8);
        }
        // The style option carries the item's text but not its action, and positions are not
        // settled while the menu is being measured, so the action is looked up by text.
        if (const QAction* action = toneAction(widget, item->text)) {
            const QString text = action->text();
            const QString title = text.section(QLatin1Char('\t'), 0, 0);
            const bool hasKey = text.contains(QLatin1Char('\t'));
            const QFontMetrics titleMetrics(item->font);
            const QFontMetrics detailMetrics(detailFont(item->font));
            const QString detail = action->property(kDetail).toString();
            // The wider line decides. With a 30-wide title, a 100-wide detail and no key the width
            // is 52 + 100 + 14 = 166. For a title with a key only the gap is counted here, since
            // QMenu adds the width of the key column itself.
            const int width = textStart() +
                              std::max(titleMetrics.horizontalAdvance(title) + (hasKey ? kKeyGap : 0),
                                       detailMetrics.horizontalAdvance(detail)) +
                              kTrailing;
            return QSize(width, kPadY * 2 + titleMetrics.height() + kLineGap + detailMetrics.height());
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, painter, widget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator && !item->text.isEmpty()) {
            drawHeader(*item, painter);
            return;
        }
        const auto* menu = qobject_cast<const QMenu*>(widget);
        // By now the items are laid out, so the action is found by position. A widget that is not
        // a QMenu gives no action, and the base style then draws the item.
        const QAction* action = menu ? menu->actionAt(item->rect.center()) : nullptr;
        if (!action || !action->property(kDetail).isValid())
            return QProxyStyle::drawControl(element, option, painter, widget);

        // The style's own background and highlight, then our content.
        QStyleOptionMenuItem plain = *item;
        // Emptied so that the base style paints only the item's background; otherwise text and
        // check mark would show twice, once in its layout and once in ours.
        plain.text.clear();
        plain.icon = QIcon();
        plain.checkType = QStyleOptionMenuItem::NotCheckable;
        plain.checked = false;
        QProxyStyle::drawControl(element, &plain, painter, widget);

        const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
        const QColor ink =
            selected ? item->palette.color(QPalette::HighlightedText)
                     : item->palette.color(item->state & State_Enabled ? QPalette::Active : QPalette::Disabled,
                                           QPalette::Text);
        QColor faint = ink;
        faint.setAlphaF(float(ink.alphaF() * (selected ? 0.85 : 0.6)));

        const QRect r = item->rect;
        // Rectangles are worked out left to right, and this mirrors them within the item for
        // right-to-left menus. In a 200-wide item the check mark's box from 8 to 22 moves to 178
        // to 192.
        auto place = [&](const QRect& logical) { return visualRect(item->direction, r, logical); };
        const QFontMetrics titleMetrics(item->font);
        const QFont small = detailFont(item->font);
        const QFontMetrics detailMetrics(small);
        const int top = r.top() + kPadY;
        const int titleHeight = titleMetrics.height();

        // The menu paints its items with one painter, so font and pen must be put back for the
        // next item.
        painter->save();
        if (item->checked) {
            const QRect check(r.left() + kEdge, top + (titleHeight - kCheck) / 2, kCheck, kCheck);
            ToneSymbol::paint(*painter, QStringLiteral("checkmark"), place(check), ink, 1.1);
        }
        const QRect symbol(r.left() + kEdge + kCheck + kSymbolGap, top + (titleHeight - kSymbolSize) / 2, kSymbolSize,
                           kSymbolSize);
        ToneSymbol::paint(*painter, action->property(kSymbol).toString(), place(symbol), ink);

        const QString text = action->text();
        const QString title = text.section(QLatin1Char('\t'), 0, 0);
        const QString key = text.section(QLatin1Char('\t'), 1);
        const int textLeft = r.left() + textStart();
        const Qt::Alignment lead = (item->direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        const Qt::Alignment trail = (item->direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight);
        painter->setFont(item->font);
        painter->setPen(ink);
        painter->drawText(place(QRect(textLeft, top, r.right() - kTrailing - textLeft, titleHeight)),
                          int(lead | Qt::AlignVCenter) | Qt::TextSingleLine, title);
        if (!key.isEmpty()) {
            painter->setPen(faint);
            // The + 1 makes up for QRect::right() lying one short of left plus width: in a
            // 200-wide item starting at 0 the key's box ends at 186, exactly 14 before the edge.
            painter->drawText(place(QRect(textLeft, top, r.right() - kTrailing + 1 - textLeft, titleHeight)),
                              int(trail | Qt::AlignVCenter) | Qt::TextSingleLine, key);
        }
        painter->setFont(small);
        painter->setPen(faint);
        painter->drawText(place(QRect(textLeft, top + titleHeight + kLineGap, r.right() - kTrailing - textLeft,
                                      detailMetrics.height())),
                          int(lead | Qt::AlignVCenter) | Qt::TextSingleLine, action->property(kDetail).toString());
        painter->restore();
    }

private:
    // Takes the first item whose text matches exactly, tab and key included. The detail check
    // keeps out a footnote that happens to read the same as a tone.
    static const QAction* toneAction(const QWidget* widget, const QString& text) {
        if (!widget) return nullptr;
        for (const QAction* action : widget->actions())
            if (action->text() == text && action->property(kDetail).isValid()) return action;
        return nullptr;
    }

    // An empty, unselected normal item is drawn first, so that the header gets an item's
    // background instead of a separator line; the caption then goes on top.
    void drawHeader(const QStyleOptionMenuItem& item, QPainter* painter) const {
        QStyleOptionMenuItem plain = item;
        plain.text.clear();
        plain.menuItemType = QStyleOptionMenuItem::Normal;
        plain.state &= ~State_Selected;
        QProxyStyle::drawControl(CE_MenuItem, &plain, painter, nullptr);
        painter->save();
        painter->setFont(headerFont(item.font));
        QColor ink = item.palette.color(QPalette::Text);
        ink.setAlphaF(0.55f);
        painter->setPen(ink);
        const QRect r = item.rect.adjusted(kEdge + 2, 4, -kEdge, 0);
        painter->drawText(visualRect(item.direction, item.rect, r),
                          int((item.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter) |
                              Qt::TextSingleLine,
                          item.text);
        painter->restore();
    }
};

QStyle* toneMenuStyle() {
    // One for every tone menu, for the life of the program.
    static ToneMenuStyle* style = new ToneMenuStyle;
    return style;
}

bool alphanumeric(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
    }
}

} // namespace

void Handler::choose(QAction* item) {
    if (!item) return;
    const QVariant data = item->data();
    // Items without a Choice, such as the footnote, are ignored; value<Choice>() would otherwise
    // yield a default Choice, and so a tone nobody picked.
    if (data.metaType() != QMetaType::fromType<Choice>()) return;
    if (m_pick) m_pick(data.value<Choice>().tone);
}

QString title() { return tr_("Tone", "tone.menu.title", "语气"); }

// Gives a hint only for a key of one character whose first code point is a letter, mark or number:
// "t" goes to menuHint() as "T", while "," or an empty key gives none.
std::optional<QString> keyEquivalent(const KeyCombo& key) {
    const QString lower = key.key.toLower();
    if (Text::characterCount(lower) != 1) return std::nullopt;
    const QList<uint> scalars = lower.toUcs4();
    if (scalars.isEmpty() || !alphanumeric(char32_t(scalars.first()))) return std::nullopt;
    KeyCombo shown = key;
    shown.key = lower.toUpper();
    return shown.menuHint();
}

// The caller owns the menu. The handler is the menu's child and goes with it, so whatever `pick`
// captures must stay valid as long as the menu lives.
std::unique_ptr<QMenu> make(Tone current, const std::optional<QString>& footnote,
                            const std::optional<KeyCombo>& nextKey, bool header, std::function<void(Tone)> pick) {
    auto menu = std::make_unique<QMenu>(title());
    menu->setStyle(toneMenuStyle());
    menu->setSeparatorsCollapsible(false);
    if (header) menu->addSection(title());

    auto* handler = new Handler(std::move(pick), menu.get());
    QObject::connect(menu.get(), &QMenu::triggered, handler, [handler](QAction* item) { handler->choose(item); });

    // The key hint sits beside the tone that current.next() gives. It is fixed when the menu is
    // built, so a changed tone needs a new menu.
    const Tone hinted = current.next();
    const std::optional<QString> key = nextKey ? keyEquivalent(*nextKey) : std::nullopt;
    for (Tone tone : Tone::allCases()) {
        QString text = tone.name();
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // After a tab the menu shows the text as the item's key, without
        // making it a shortcut.
        if (key && tone == hinted) text += QLatin1Char('\t') + *key;
        QAction* item = menu->addAction(text);
        item->setData(QVariant::fromValue(Choice{tone}));
        item->setProperty(kDetail, tone.detail());
        item->setProperty(kSymbol, tone.symbol());
        item->setCheckable(true);
        item->setChecked(tone == current);
        item->setToolTip(tone.detail());
    }
    if (footnote) {
        menu->addSeparator();
        QString text = *footnote;
        text.replace(QLatin1Char('&'), QStringLiteral("&&")); // an application's name is never a mnemonic
        QAction* note = menu->addAction(text);
        note->setEnabled(false);
    }
    return menu;
}

// The order of the checks matters: a browser gets its own sentence even when its name is empty,
// while another application without a name gets none, since the text needs the name for %1.
std::optional<QString> footnote(const std::optional<QString>& bundleID, const QString& appName) {
    if (!bundleID) return std::nullopt;
    if (Filler::browsers().contains(*bundleID)) return tr_("Tone", "tone.menu.browser", "浏览器里不记，下次从日常开始");
    if (appName.isEmpty()) return std::nullopt;
    return tr_("Tone", "tone.menu.remembered", "在 %1 里记住这个选择").arg(appName);
}

} // namespace ToneMenu
