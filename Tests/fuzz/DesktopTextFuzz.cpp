// Feeds arbitrary text that the desktop and other programs hand over
// through their readers: the desktop's key bindings (a GSettings listing,
// KDE's global shortcuts file, single accelerators and key sequences),
// Apertium's mode names and mode files (each a pipeline run without a
// shell), and an application's text with AT-SPI's character offsets.
// Crashes, sanitizer reports and broken promises abort.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/Linux/ApertiumModes.h"
#include "Platform/Linux/AtspiTerms.h"
#include "Platform/Linux/DesktopShortcuts.h"

using Platform::AXRange;
using Platform::SystemShortcut;
namespace Shortcuts = Platform::Linux::DesktopShortcuts;
namespace Apertium = Platform::Linux::Apertium;
namespace Terms = Platform::Linux::AtspiTerms;

namespace {

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "invariant broken: %s\n  text: %s\n", what, qPrintable(text));
    std::abort();
}

void checkShortcut(const std::optional<SystemShortcut>& shortcut, const QString& text) {
    if (shortcut && shortcut->modifiers && *shortcut->modifiers < 0) fail("negative modifier bits", text);
}

// Characters a shell would act on: a mode file holding them unquoted is
// refused, never split into a program's arguments. (A "$" passes only in
// a mode's own "$1" and "$2".)
bool shellSyntax(QChar c) { return QStringLiteral(";&<>()`*?[]{}~#").contains(c); }

qint64 characters(const QString& text) { return Terms::characterOffset(text, text.size()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    for (const SystemShortcut& s : Shortcuts::fromGSettings(text))
        checkShortcut(s, text);
    for (const SystemShortcut& s : Shortcuts::fromKdeGlobalShortcuts(text))
        checkShortcut(s, text);
    for (const QString& line : text.split(u'\n')) {
        checkShortcut(Shortcuts::fromAccelerator(line), line);
        checkShortcut(Shortcuts::fromKeySequence(line), line);
    }

    if (const auto mode = Apertium::parseModeName(text.trimmed()); mode && (mode->source.isEmpty() || mode->target.isEmpty()))
        fail("a mode without both languages", text);
    if (const auto stages = Apertium::parsePipeline(text)) {
        const bool plain = !text.contains(u'\'') && !text.contains(u'"') && !text.contains(u'\\');
        for (const QStringList& stage : *stages) {
            if (stage.isEmpty()) fail("an empty stage", text);
            for (const QString& word : stage)
                if (plain && std::any_of(word.begin(), word.end(), shellSyntax))
                    fail("shell syntax taken for an argument", text);
        }
    }

    // Offsets as AT-SPI gives them: characters, any number, the text's own
    // characters outside the basic plane (and broken surrogates) counted once.
    const qint64 count = characters(text);
    const qint64 a = qint64(std::int8_t(data[0])) * 3;
    const qint64 b = qint64(data[1]) % (count + 2);
    for (const qint64 c : {a, b, count, count + 1}) {
        const qint64 at = Terms::utf16Offset(text, c);
        if (at < 0 || at > text.size()) fail("a UTF-16 offset outside the text", text);
        if (Terms::characterOffset(text, at) != std::clamp<qint64>(c, 0, count))
            fail("a character offset that does not come back", text);
    }
    const AXRange range = Terms::utf16Range(text, a, b);
    if (range.location < 0 || range.length < 0 || range.location + range.length > text.size())
        fail("a range outside the text", text);
    const Terms::CharacterRange back = Terms::characterRange(text, range);
    if (back.start != std::clamp<qint64>(std::min(a, b), 0, count) ||
        back.end != std::clamp<qint64>(std::max(a, b), 0, count))
        fail("a range that does not come back", text);
    (void)Terms::characterRange(text, AXRange{qint64(std::int8_t(data[0])) * 1000, qint64(std::int8_t(data[1])) * 7});
    return 0;
}
