/*
 * Holds the first letter typed into a box and tries it on the view until the input method takes it
 * or the time is up. intercept() judges the first key; probe() types the held letter and check()
 * looks at the result shortly after, going round again through undoOne() while time lasts.
 * finish() reports and routes the remaining keys, whereas cancel() inserts them as text. The
 * timers keep only weak references, so the owner must keep the object alive.
 */
#include "PasteBoxWarmup.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Clock.h"
#include "Foundation/Scheduler.h"
#include "Platform/Platform.h"
#include "Zephlet/Keys/KeyStream.h"

namespace PasteBox {

using Platform::KeyEvent;
namespace KeyFlags = Platform::KeyFlags;

// The constructor is private, so every instance is owned by a shared_ptr, which weak_from_this()
// and shared_from_this() need.
std::shared_ptr<Warmup> Warmup::make(std::weak_ptr<WarmupView> view, double takenAt, Hooks hooks) {
    return std::shared_ptr<Warmup>(new Warmup(std::move(view), takenAt, std::move(hooks)));
}

Warmup::Warmup(std::weak_ptr<WarmupView> view, double takenAt, Hooks hooks)
    : m_view(std::move(view)), m_takenAt(takenAt), m_hooks(std::move(hooks)) {}

double Warmup::now() const { return Platform::clock().monotonic(); }

bool Warmup::intercept(const KeyEvent& key) {
    if (m_finished) return false;
    const auto view = m_view.lock();
    if (!view) return false;
    // Once a letter is held, every further key waits behind it, whatever its kind, so the typing
    // order is kept.
    if (m_started) {
        m_queue.append(key);
        return true;
    }
    const double elapsed = now() - m_takenAt;
    const QString plain = key.charactersIgnoringModifiers.toString();
    const bool letter = plain.size() == 1 && plain.at(0).unicode() < 128 && plain.at(0).isLetter();
    const bool held = elapsed < kMoment && !view->hasMarkedText() && key.type == KeyEvent::Type::keyDown &&
                      !key.has(KeyFlags::control) && !key.has(KeyFlags::option) && !key.has(KeyFlags::command) &&
                      SingleLayer::KeyStream::isLetterCode(key.keyCode) && letter && m_hooks.composes &&
                      m_hooks.composes();
    // The first key decides for good: after a shortcut or a late letter, even a plain letter that
    // follows passes straight through.
    if (!held) {
        m_finished = true; // over without a word
        return false;
    }
    m_started = now();
    m_queue = {key};
    if (m_hooks.cover) m_hooks.cover(true);
    // The wait counts from when the keyboard was taken: a letter after 0.10 s waits 0.35 - 0.10 =
    // 0.25 s, one after 0.40 s not at all.
    const double wait = m_hooks.slowToWake && m_hooks.slowToWake() ? std::max(0.0, kWake - elapsed) : 0.0;
    std::weak_ptr<Warmup> weak = weak_from_this();
    Platform::scheduler().after(wait, [weak] {
        if (auto self = weak.lock()) self->probe();
    });
    return true;
}

void Warmup::probe() {
    const auto view = m_view.lock();
    if (m_finished || !view || m_queue.isEmpty()) return;
    ++m_tries;
    // Taken before typing, as check() and undoOne() judge the probe by the difference.
    const Snapshot snapshot{view->text(), view->caret()};
    view->typeDirect(m_queue.first());
    m_firstInView = true;
    std::weak_ptr<Warmup> weak = weak_from_this();
    Platform::scheduler().after(kCheck, [weak, snapshot] {
        if (auto self = weak.lock()) self->check(snapshot);
    });
}

void Warmup::check(const Snapshot& snapshot) {
    const auto view = m_view.lock();
    if (m_finished || !view) return;
    if (view->hasMarkedText()) return finish(QStringLiteral("ready"));
    if (view->text() == snapshot.text) return finish(QStringLiteral("taken"));
    // undoOne() runs only while the moment lasts. After that the letter must stay in the view,
    // because finish() leaves the first key out of the replay.
    if (now() - m_takenAt < kMoment && undoOne(*view, snapshot)) {
        m_firstInView = false;
        std::weak_ptr<Warmup> weak = weak_from_this();
        Platform::scheduler().after(kRetry, [weak] {
            if (auto self = weak.lock()) self->probe();
        });
        return;
    }
    finish(QStringLiteral("english"));
}

void Warmup::finish(const QString& result) {
    // Set before the replay, so a key that routing hands back to intercept() passes instead of
    // being queued again.
    m_finished = true;
    const QList<KeyEvent> replay = m_queue.mid(1);
    m_queue.clear();
    // The hooks may drop the last reference to this warm-up.
    const auto keep = shared_from_this();
    if (m_hooks.cover) m_hooks.cover(false);
    // Whole milliseconds, truncated; the small allowance keeps a sum of
    // binary fractions (0.31 - 0.07) from losing a whole millisecond.
    const int ms = m_started ? int(std::floor((now() - *m_started) * 1000 + 1e-6)) : 0;
    if (m_hooks.done) m_hooks.done(result, m_tries, ms);
    for (const KeyEvent& key : replay) {
        // Locked anew for each key, since routing one may destroy the view.
        const auto view = m_view.lock();
        if (!view) break;
        view->route(key);
    }
}

void Warmup::cancel() {
    if (m_finished) return;
    m_finished = true;
    if (m_started && m_hooks.cover) m_hooks.cover(false);
    // The first letter is in the view between a probe and its check, but not before the first
    // probe or during a retry wait; only then is it inserted here.
    const QList<KeyEvent> keys = m_firstInView ? m_queue.mid(1) : m_queue;
    m_queue.clear();
    const auto view = m_view.lock();
    if (!view) return;
    if (view->hasMarkedText()) view->unmark();
    for (const KeyEvent& key : keys)
        if (const auto text = typedText(key)) view->insert(*text);
}

bool Warmup::undoOne(WarmupView& view, const Snapshot& since) {
    if (view.hasMarkedText()) return false;
    // If the probe replaced a selection, the text is not one unit longer. Deleting the letter
    // could not bring the selected text back, so it stays.
    if (view.text().size() != since.text.size() + 1) return false;
    if (!view.selectionEmpty() || view.caret() != since.caret + 1) return false;
    view.deleteBackward();
    return view.text() == since.text;
}

std::optional<QString> Warmup::typedText(const KeyEvent& key) {
    if (key.has(KeyFlags::control) || key.has(KeyFlags::command)) return std::nullopt;
    const QString text = key.characters.toString();
    if (text.isEmpty()) return std::nullopt;
    // One such character rejects the whole text. Going by code points tests a surrogate pair as
    // the one character it stands for.
    for (const char32_t c : text.toUcs4())
        if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF)) return std::nullopt;
    return text;
}

} // namespace PasteBox
