#include "Platform/Linux/AtspiTerms.h"

#include <atspi/atspi-constants.h>

#include <limits>

namespace Platform::Linux::AtspiTerms {

qint64 utf16Offset(const QString& text, qint64 characterOffset) {
    qint64 i = 0;
    for (qint64 n = 0; n < characterOffset && i < text.size(); ++n)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return i;
}

qint64 characterOffset(const QString& text, qint64 utf16Offset) {
    qint64 n = 0;
    for (qint64 i = 0; i < utf16Offset && i < text.size(); ++n)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return n;
}

AXRange utf16Range(const QString& text, qint64 startCharacter, qint64 endCharacter) {
    if (endCharacter < startCharacter) std::swap(startCharacter, endCharacter);
    const qint64 start = utf16Offset(text, startCharacter);
    return AXRange{start, utf16Offset(text, endCharacter) - start};
}

CharacterRange characterRange(const QString& text, const AXRange& range) {
    const qint64 start = characterOffset(text, std::max<qint64>(0, range.location));
    const qint64 end = characterOffset(text, std::max<qint64>(0, range.location) + std::max<qint64>(0, range.length));
    return CharacterRange{start, end};
}

bool isPasswordRole(int role) { return role == ATSPI_ROLE_PASSWORD_TEXT; }

bool isWindowRole(int role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG ||
           role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER;
}

QString roleName(const RoleFacts& facts) {
    switch (facts.role) {
    case ATSPI_ROLE_PASSWORD_TEXT: return QStringLiteral("AXTextField");
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_EDITBAR:
    case ATSPI_ROLE_SPIN_BUTTON:
        // GTK gives a one-line entry and a text view the same role.
        return facts.multiLine && !facts.singleLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
    case ATSPI_ROLE_TERMINAL: return QStringLiteral("AXTextArea");
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
        return facts.editable ? QStringLiteral("AXTextArea") : QStringLiteral("AXStaticText");
    case ATSPI_ROLE_COMBO_BOX: return QStringLiteral("AXComboBox");
    case ATSPI_ROLE_APPLICATION: return QStringLiteral("AXApplication");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER: return QStringLiteral("AXWindow");
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON: return QStringLiteral("AXButton");
    case ATSPI_ROLE_CHECK_BOX: return QStringLiteral("AXCheckBox");
    case ATSPI_ROLE_RADIO_BUTTON: return QStringLiteral("AXRadioButton");
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return QStringLiteral("AXImage");
    case ATSPI_ROLE_SCROLL_PANE: return QStringLiteral("AXScrollArea");
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC: return QStringLiteral("AXStaticText");
    case ATSPI_ROLE_LINK: return QStringLiteral("AXLink");
    case ATSPI_ROLE_LIST: return QStringLiteral("AXList");
    case ATSPI_ROLE_LIST_BOX: return QStringLiteral("AXList");
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_TREE: return QStringLiteral("AXOutline");
    case ATSPI_ROLE_MENU: return QStringLiteral("AXMenu");
    case ATSPI_ROLE_MENU_BAR: return QStringLiteral("AXMenuBar");
    case ATSPI_ROLE_MENU_ITEM: return QStringLiteral("AXMenuItem");
    case ATSPI_ROLE_TOOL_BAR: return QStringLiteral("AXToolbar");
    case ATSPI_ROLE_SLIDER: return QStringLiteral("AXSlider");
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME: return QStringLiteral("AXWebArea");
    default: return QStringLiteral("AXGroup");
    }
}

std::optional<PixelRect> caretRect(const std::optional<PixelRect>& atCaret, const std::optional<PixelRect>& before) {
    if (atCaret && atCaret->height > 0 && atCaret->width >= 0) return PixelRect{atCaret->x, atCaret->y, 0, atCaret->height};
    if (before && before->height > 0 && before->width >= 0) {
        // Another application's numbers: an edge past any screen (beyond
        // what an int holds) is no place for a caret.
        const qint64 edge = qint64(before->x) + before->width;
        if (edge <= std::numeric_limits<int>::max()) return PixelRect{int(edge), before->y, 0, before->height};
    }
    return std::nullopt;
}

} // namespace Platform::Linux::AtspiTerms
