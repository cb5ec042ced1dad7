/*
 * Parses two text forms of key bindings into SystemShortcut values. fromGSettings and
 * fromKdeGlobalShortcuts walk their text line by line and hand each candidate to fromAccelerator
 * or fromKeySequence. Those two collect modifier bits through the shared modifierNamed table and
 * end in shortcut(), the one place where a key name becomes a key code. A candidate with an
 * unknown modifier or key gives nullopt and is dropped alone, so a list can be shorter than its
 * text, or empty, without an error being reported.
 */
#include "Platform/Linux/DesktopShortcuts.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <xkbcommon/xkbcommon.h>

#include "Platform/GlobalHotKeys.h"
#include "Platform/Linux/X11Keys.h"

namespace Platform::Linux::DesktopShortcuts {
namespace {

// Goes from key name to keysym to key code and gives up at the first step that fails. Callers must
// have taken the modifiers off already; "<Super>" alone arrives here as an empty name and is
// refused.
std::optional<SystemShortcut> shortcut(const QString& keyName, std::uint32_t modifiers) {
    if (keyName.isEmpty() || keyName.size() > 64) return std::nullopt;
    const QByteArray name = keyName.toUtf8();
    xkb_keysym_t keysym = xkb_keysym_from_name(name.constData(), XKB_KEYSYM_NO_FLAGS);
    // Exact case goes first because some keysyms differ by case alone, such as "a" and "A". The
    // looser lookup then catches spellings such as "escape" for "Escape".
    if (keysym == XKB_KEY_NoSymbol) keysym = xkb_keysym_from_name(name.constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
    // A modifier alone is no shortcut a hot key could clash with.
    if (X11Keys::isModifierKeysym(keysym)) return std::nullopt;
    const std::optional<std::uint16_t> code = X11Keys::keyCodeForKeysym(keysym);
    if (!code) return std::nullopt;
    SystemShortcut out;
    out.enabled = true;
    out.keyCode = *code;
    out.modifiers = modifiers;
    return out;
}

// Modifier names of both forms, lower case.
std::optional<std::uint32_t> modifierNamed(const QString& name) {
    static const QHash<QString, std::uint32_t> names = {
        {QStringLiteral("primary"), HotKeyModifiers::control}, {QStringLiteral("control"), HotKeyModifiers::control},
        {QStringLiteral("ctrl"), HotKeyModifiers::control},    {QStringLiteral("ctl"), HotKeyModifiers::control},
        {QStringLiteral("alt"), HotKeyModifiers::option},      {QStringLiteral("mod1"), HotKeyModifiers::option},
        {QStringLiteral("shift"), HotKeyModifiers::shift},     {QStringLiteral("super"), HotKeyModifiers::command},
        {QStringLiteral("meta"), HotKeyModifiers::command},    {QStringLiteral("hyper"), HotKeyModifiers::command},
        {QStringLiteral("mod4"), HotKeyModifiers::command},
    };
    const auto it = names.constFind(name.toLower());
    // Unknown is reported rather than read as no modifier: otherwise "<Mod5>t" would come out as a
    // plain T, a shortcut the desktop does not have.
    if (it == names.constEnd()) return std::nullopt;
    return *it;
}

// Qt's key names that differ from the keysyms'.
QString keysymName(const QString& qtName) {
    // The keys are lower case to match the lookup below, so "PgUp" is found as "pgup" and becomes
    // "Prior", the keysym name of Page Up.
    static const QHash<QString, QString> names = {
        {QStringLiteral("del"), QStringLiteral("Delete")},     {QStringLiteral("esc"), QStringLiteral("Escape")},
        {QStringLiteral("pgup"), QStringLiteral("Prior")},     {QStringLiteral("pgdown"), QStringLiteral("Next")},
        {QStringLiteral("ins"), QStringLiteral("Insert")},     {QStringLiteral("backspace"), QStringLiteral("BackSpace")},
        {QStringLiteral("enter"), QStringLiteral("Return")},   {QStringLiteral("space"), QStringLiteral("space")},
        {QStringLiteral("backtab"), QStringLiteral("Tab")},
    };
    const auto it = names.constFind(qtName.toLower());
    if (it != names.constEnd()) return *it;
    // One character stands for its own keysym ("T", "1", ",").
    if (qtName.size() == 1) {
        // Lower case selects the unshifted keysym, since Shift arrives as a modifier of its own:
        // "T" becomes "t". A sign gets its keysym name, "," becoming "comma" and "+" becoming
        // "plus".
        const char32_t c = qtName.front().toLower().unicode();
        const xkb_keysym_t sym = xkb_utf32_to_keysym(c);
        if (sym != XKB_KEY_NoSymbol) {
            char buffer[64] = {};
            if (xkb_keysym_get_name(sym, buffer, sizeof buffer) > 0) return QString::fromLatin1(buffer);
        }
    }
    // Names such as "F5" or "Home" are the same in both systems; shortcut() refuses what is no
    // keysym.
    return qtName;
}

} // namespace

// Each pass takes one "<...>" off the front. For "<Primary><Alt>t" the first ">" is at 8, so
// "Primary" adds control and "<Alt>t" remains; the next pass adds option and leaves "t" as the
// key. A "<" without its ">" refuses the whole text.
std::optional<SystemShortcut> fromAccelerator(QStringView accelerator) {
    std::uint32_t modifiers = 0;
    QStringView rest = accelerator.trimmed();
    while (rest.startsWith(u'<')) {
        const qsizetype close = rest.indexOf(u'>');
        if (close < 0) return std::nullopt;
        const auto modifier = modifierNamed(rest.mid(1, close - 1).toString());
        if (!modifier) return std::nullopt;
        modifiers |= *modifier;
        rest = rest.mid(close + 1);
    }
    return shortcut(rest.toString(), modifiers);
}

std::optional<SystemShortcut> fromKeySequence(QStringView sequence) {
    const QString text = sequence.trimmed().toString();
    if (text.isEmpty() || text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) return std::nullopt;
    // "Ctrl++" ends with the plus key itself.
    QStringList parts = text.split(QLatin1Char('+'));
    // "Ctrl++" splits into "Ctrl" and two empty parts; dropping one and overwriting the other
    // leaves "Ctrl" and "+".
    if (text.endsWith(QLatin1String("++"))) {
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    std::uint32_t modifiers = 0;
    // Stops before the last part, which is the key: "Meta+E" gives command from "Meta" and leaves
    // "E".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const auto modifier = modifierNamed(parts[i].trimmed());
        if (!modifier) return std::nullopt;
        modifiers |= *modifier;
    }
    return shortcut(keysymName(parts.last().trimmed()), modifiers);
}

std::vector<SystemShortcut> fromGSettings(const QString& listing) {
    // A backslash and the character after it are taken together, so an escaped quote does not end
    // the string early.
    static const QRegularExpression quoted(QStringLiteral(R"('((?:[^'\\]|\\.)*)')"));
    std::vector<SystemShortcut> out;
    for (QStringView line : QStringView(listing).split(u'\n')) {
        // "schema key value": the value starts after the second space.
        const qsizetype first = line.indexOf(u' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u' ', first + 1);
        if (second < 0) continue;
        // What custom bindings run and are called is no binding.
        const QStringView key = line.mid(first + 1, second - first - 1);
        // The "custom-" keys list where custom bindings live, so their quoted entries are no
        // accelerators either.
        if (key == QLatin1String("command") || key == QLatin1String("name") || key.startsWith(QLatin1String("custom-")))
            continue;
        const QStringView value = line.mid(second + 1).trimmed();
        // Only strings and lists of strings go on; numbers and booleans are skipped. "@as" is the
        // type prefix GVariant prints before an empty list, which then yields no match.
        if (!value.startsWith(u'\'') && !value.startsWith(u'[') && !value.startsWith(QLatin1String("@as")))
            continue;
        auto matches = quoted.globalMatch(value.toString());
        while (matches.hasNext()) {
            // Each string of a list is a shortcut of its own: ['<Super>d', '<Primary><Alt>d'] adds
            // two. Words such as 'disabled' name no key and add nothing. Duplicates are kept.
            if (auto s = fromAccelerator(matches.next().capturedView(1))) out.push_back(*s);
        }
    }
    return out;
}

// Group headers are skipped, so the actions of all groups end up in one flat list, in file order.
std::vector<SystemShortcut> fromKdeGlobalShortcuts(const QString& file) {
    std::vector<SystemShortcut> out;
    for (QStringView raw : QStringView(file).split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'[') || line.startsWith(u'#')) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        const QStringView name = line.left(equals).trimmed();
        if (name == QLatin1String("_k_friendly_name")) continue;
        const QStringView value = line.mid(equals + 1);
        // The current shortcuts come first; a comma inside them is the
        // comma key only when it is a whole shortcut (rare enough to skip).
        const qsizetype comma = value.indexOf(u',');
        // From "Meta+E,none,Open" only "Meta+E" is kept; the default must not be reported as a
        // binding in force.
        const QStringView current = comma < 0 ? value : value.left(comma);
        for (QStringView one : current.split(u'\t')) {
            // kglobalaccel writes the tab between shortcuts as "\t".
            for (QStringView piece : one.toString().split(QStringLiteral("\\t"))) {
                // piece is a view into the list made by the split, which lives only as long as
                // this loop; fromKeySequence copies the text before working on it.
                if (auto s = fromKeySequence(piece)) out.push_back(*s);
            }
        }
    }
    return out;
}

} // namespace Platform::Linux::DesktopShortcuts
