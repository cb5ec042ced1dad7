#include <memory>
#include <vector>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Text/Text.h"

namespace Filler {

namespace {

Platform::Accessibility& ax() { return Platform::accessibility(); }

constexpr int kCheckEveryMs = 30;
constexpr int kCheckForMs = 150;

using Completion = std::shared_ptr<std::function<void(Filled)>>;

// Calls the caller's completion once, whatever happens after.
Completion once(std::function<void(Filled)> completion) {
    return std::make_shared<std::function<void(Filled)>>(
        [completion = std::move(completion), called = false](Filled filled) mutable {
            if (called) return;
            called = true;
            if (completion) completion(filled);
        });
}

bool isPasswordField(const AXElement& element) {
    return stringAttribute(element, QStringLiteral("AXSubrole")) == QLatin1String("AXSecureTextField");
}

// Whether the target's application (and, where the focus can be read, its
// field) is still the one in front.
bool stillInFront(const Target& target) {
    if (!target.app) return true;
    const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
    if (!front || front->pid != target.app->pid) return false;
    if (target.element) {
        const Focused focused = focusedElement();
        if (focused.element && *focused.element != *target.element) return false;
    }
    return true;
}

void pasteStep(const QString& text, const Target& target, const BeforePaste& beforePaste, const Completion& done) {
    const Platform::Permissions& p = Platform::permissions();
    const bool canPaste = (!readsOtherApps && p.canPostEvents()) || p.accessibilityTrusted();
    if (!canPaste) {
        copyOnly(text);
        (*done)(Filled{Method::copyOnly, Shortfall::noPermission});
        return;
    }
    auto ran = std::make_shared<bool>(false);
    PasteAction action = [text, target, done, ran] {
        if (*ran) return;
        *ran = true;
        // The hand-over may have taken a while: paste only into the field
        // the text was meant for.
        if (!stillInFront(target)) {
            copyOnly(text);
            (*done)(Filled{Method::copyOnly, Shortfall::targetLeft});
            return;
        }
        if (focusIsSecure()) {
            (*done)(Filled{Method::none, Shortfall::passwordField});
            return;
        }
        // Where the field can be read, the text appearing in it proves the
        // paste whoever served the data.
        std::function<bool()> landed;
        if (const std::optional<int> before = occurrences(text, target))
            landed = [text, target, before = *before] {
                const std::optional<int> now = occurrences(text, target);
                return now && *now > before;
            };
        pasteKeepingClipboard(
            text,
            [done](PasteResult result) {
                switch (result) {
                case PasteResult::pasted: (*done)(Filled{Method::paste, Shortfall::none}); return;
                case PasteResult::notFetched: (*done)(Filled{Method::none, Shortfall::pasteUnconfirmed}); return;
                case PasteResult::notPosted: (*done)(Filled{Method::copyOnly, Shortfall::keystrokeFailed}); return;
                case PasteResult::notSaved: (*done)(Filled{Method::none, Shortfall::clipboardUnsaved}); return;
                }
            },
            std::move(landed));
    };
    if (beforePaste) {
        beforePaste(action);
    } else {
        action();
    }
}

struct WriteCheck {
    AXElement element;
    QString before;
    bool setOK = false;
    int waitedMs = 0;
    std::function<void(DirectWrite)> completion;
};

// One look at the field: a verdict, or none while the write may still land.
std::optional<DirectWrite> check(const WriteCheck& write) {
    const std::optional<QString> after = stringAttribute(write.element, QStringLiteral("AXValue"));
    if (!after) return write.setOK ? DirectWrite::unverified : DirectWrite::notLanded;
    if (*after != write.before) return DirectWrite::landed;
    if (!write.setOK) return DirectWrite::notLanded;
    return std::nullopt;
}

void poll(const std::shared_ptr<WriteCheck>& write) {
    if (const std::optional<DirectWrite> verdict = check(*write)) {
        if (*verdict == DirectWrite::landed && write->waitedMs > 0)
            Log::event(QStringLiteral("direct_write_late"), {{QStringLiteral("ms"), QString::number(write->waitedMs)}});
        write->completion(*verdict);
        return;
    }
    if (write->waitedMs >= kCheckForMs) {
        write->completion(DirectWrite::timedOut);
        return;
    }
    write->waitedMs += kCheckEveryMs;
    Platform::scheduler().after(kCheckEveryMs / 1000.0, [write] { poll(write); });
}

} // namespace

QString methodName(Method method) {
    switch (method) {
    case Method::direct: return QStringLiteral("direct");
    case Method::paste: return QStringLiteral("paste");
    case Method::copyOnly: return QStringLiteral("copyOnly");
    case Method::none: return QStringLiteral("none");
    }
    return {};
}

QString Filled::notice() const {
    switch (shortfall) {
    case Shortfall::none: return {};
    case Shortfall::noPermission: return tr_("App", "notice.copiedOnly.linux", "已复制译文，请按 Ctrl+V 粘贴");
    case Shortfall::targetLeft:
        return tr_("App", "notice.copiedTargetLeft.linux", "输入框已不在前面，译文已复制，请按 Ctrl+V 粘贴");
    case Shortfall::pasteUnconfirmed:
        return tr_("App", "notice.pasteUnconfirmed",
                   "应用还没取走粘贴的译文（可能正忙），稍后可能自己出现；译文还在输入条里，再发前先看一眼");
    case Shortfall::keystrokeFailed:
        return tr_("App", "notice.copiedNotPasted.linux", "没能粘贴进去，译文已复制，请按 Ctrl+V 粘贴");
    case Shortfall::unverified:
        return tr_("App", "notice.copiedUnverified", "看不到译文是否已填入，译文也已复制");
    case Shortfall::passwordField: return tr_("App", "notice.passwordField", "密码框里不填译文");
    case Shortfall::clipboardUnsaved:
        return tr_("App", "notice.clipboardUnsaved",
                   "剪贴板所属的应用没有响应，无法先保存剪贴板，所以没有粘贴；剪贴板原样未动，译文还在输入条里");
    }
    return {};
}

void writeDirectly(const QString& text, const AXElement& element, std::function<void(DirectWrite)> completion) {
    auto write = std::make_shared<WriteCheck>();
    write->element = element;
    write->completion = std::move(completion);
    // Without the value before there is nothing to prove the write by:
    // leave the field alone and let the paste do it.
    const std::optional<QString> before = stringAttribute(element, QStringLiteral("AXValue"));
    if (!before) {
        write->completion(DirectWrite::notLanded);
        return;
    }
    write->before = *before;
    write->setOK = ax().setAttribute(element, QStringLiteral("AXSelectedText"), text) == Platform::AXError::success;
    poll(write);
}

void fill(const QString& text, const Target& target, BeforePaste beforePaste, std::function<void(Filled)> completion) {
    const Completion done = once(std::move(completion));
    QString clean = Text::withoutControls(text);
    if (clean.isEmpty()) {
        (*done)(Filled{Method::none, Shortfall::none});
        return;
    }
    if (target.focus == FocusKind::secure || (target.element && isPasswordField(*target.element))) {
        (*done)(Filled{Method::none, Shortfall::passwordField});
        return;
    }
    if (!target.element) {
        pasteStep(clean, target, beforePaste, done);
        return;
    }
    // A field too slow to read now is spaced by what it last showed.
    std::optional<QString> before = readCharacterBefore(*target.element);
    if (!before) before = lastCharacterBefore(*target.element);
    clean = spaced(clean, before);
    const QString key = target.bundleKey();
    if (target.focus == FocusKind::opaque || pasteOnlyApps().contains(key) || alwaysPasteApps().contains(key)) {
        pasteStep(clean, target, beforePaste, done);
        return;
    }
    writeDirectly(clean, *target.element, [clean, target, beforePaste, done, key](DirectWrite outcome) {
        switch (outcome) {
        case DirectWrite::landed:
            (*done)(Filled{Method::direct, Shortfall::none});
            return;
        case DirectWrite::unverified:
            // It probably landed; pasting could double it. Keep a copy
            // within the user's reach instead.
            copyOnly(clean);
            (*done)(Filled{Method::direct, Shortfall::unverified});
            return;
        case DirectWrite::timedOut:
            pasteOnlyApps().insert(key);
            Log::event(QStringLiteral("direct_write_timeout"), {{QStringLiteral("app"), target.appName()}});
            [[fallthrough]];
        case DirectWrite::notLanded:
            pasteStep(clean, target, beforePaste, done);
            return;
        }
    });
}

// ---- Spacing, the character before the caret, occurrences ----

namespace {

bool needsNoSpace(char32_t c) {
    return (c >= 0x0E00 && c <= 0x0E7F) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool anyNeedsNoSpace(const QString& text) {
    for (char32_t c : Text::scalars(text))
        if (needsNoSpace(c)) return true;
    return false;
}

bool isSpace(const QString& character) {
    const QList<char32_t> s = Text::scalars(character);
    return !s.isEmpty() && QChar::isSpace(s.first());
}

} // namespace

QString spaced(const QString& text, const std::optional<QString>& characterBefore) {
    if (!characterBefore || characterBefore->isEmpty() || text.isEmpty()) return text;
    const QString first = Text::prefixCharacters(text, 1);
    if (isSpace(*characterBefore) || isSpace(first)) return text;
    static const QString noSpaceAfter = QStringLiteral("([{\u201C\u2018\"'/@#-");
    if (characterBefore->size() == 1 && noSpaceAfter.contains(characterBefore->at(0))) return text;
    if (anyNeedsNoSpace(*characterBefore) || anyNeedsNoSpace(first)) return text;
    return QLatin1Char(' ') + text;
}

namespace {

// The character before the caret of the fields read last, newest first.
std::vector<std::pair<AXElement, QString>>& lastSeenBefore() {
    static std::vector<std::pair<AXElement, QString>> seen;
    return seen;
}
constexpr std::size_t kFieldsRemembered = 16;

} // namespace

std::optional<QString> readCharacterBefore(const AXElement& element) {
    const std::optional<QString> value = stringAttribute(element, QStringLiteral("AXValue"));
    const std::optional<AXRange> range = rangeAttribute(element, QStringLiteral("AXSelectedTextRange"));
    if (!value || !range) return std::nullopt;
    QString before;
    if (range->location > 0 && range->location <= value->size()) before = value->mid(range->location - 1, 1);
    auto& seen = lastSeenBefore();
    std::erase_if(seen, [&](const auto& entry) { return entry.first == element; });
    seen.insert(seen.begin(), {element, before});
    if (seen.size() > kFieldsRemembered) seen.pop_back();
    return before;
}

void forgetCharacterBefore() { lastSeenBefore().clear(); }

std::optional<QString> lastCharacterBefore(const AXElement& element) {
    for (const auto& [field, before] : lastSeenBefore())
        if (field == element) return before;
    return std::nullopt;
}

std::optional<QString> characterBeforeCaret(const AXElement& element) {
    std::optional<QString> before = readCharacterBefore(element);
    if (before && before->isEmpty()) return std::nullopt;
    return before;
}

std::optional<int> occurrences(const QString& text, const Target& target) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !target.element) return std::nullopt;
    const std::optional<QString> value = stringAttribute(*target.element, QStringLiteral("AXValue"));
    if (!value) return std::nullopt;
    int count = 0;
    for (qsizetype at = value->indexOf(trimmed); at >= 0; at = value->indexOf(trimmed, at + trimmed.size()))
        ++count;
    return count;
}

} // namespace Filler
