#include "Zephlet/Bar/SegmentReplacement.h"

#include <QRegularExpression>

#include <memory>

#include "Platform/Platform.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Keys/KeyTap.h"
#include "Zephlet/Text/Text.h"

namespace Filler {

namespace {

constexpr double kKeyGap = 0.008;
constexpr double kFirstCheck = 0.03;
constexpr double kCheckPeriod = 0.03;
constexpr double kHold = 0.15;
constexpr double kSettle = 0.3;
constexpr double kReadbackPeriod = 0.03;
constexpr double kWaitAfterWrite = 0.2;
constexpr double kWaitAfterPaste = 0.6;
constexpr double kSecondLook = 0.15;

Platform::Accessibility& ax() { return Platform::accessibility(); }

void later(double seconds, std::function<void()> work) { Platform::scheduler().after(seconds, std::move(work)); }

QString segmentOf(const QString& value, const AXRange& range) {
    return value.mid(qsizetype(range.location), qsizetype(range.length));
}

bool isSelected(const AXElement& element, const AXRange& range, const QString& segment) {
    if (rangeAttribute(element, QStringLiteral("AXSelectedTextRange")) == range) return true;
    const std::optional<QString> selected = stringAttribute(element, QStringLiteral("AXSelectedText"));
    return selected && *selected == segment;
}

// The selection check's state, shared by its continuations.
struct Check {
    AXRange range;
    AXElement element;
    QString segment;
    std::function<bool()> stillFront;
    std::function<void(Selection)> done;
    double elapsed = 0;
    std::optional<double> stableSince;
    double timeout = 0;
};

void check(const std::shared_ptr<Check>& state) {
    if (!isSelected(state->element, state->range, state->segment)) {
        state->stableSince.reset();
    } else if (!state->stableSince) {
        state->stableSince = state->elapsed;
    } else if (state->elapsed - *state->stableSince >= kHold - 1e-9) {
        state->done(Selection::selected);
        return;
    }
    if (state->elapsed >= state->timeout - 1e-9) {
        later(kSettle, [state] {
            if (state->stillFront()) {
                // A half-made selection must not swallow the user's next key.
                const auto now = rangeAttribute(state->element, QStringLiteral("AXSelectedTextRange"));
                if (!now || now->length > 0) KeyTap::postTaggedKey(kRightArrow.first, kRightArrow.second);
                state->done(Selection::failed);
            } else {
                collapseSelection(state->element);
                state->done(Selection::frontChanged);
            }
        });
        return;
    }
    state->elapsed += kCheckPeriod;
    later(kCheckPeriod, [state] { check(state); });
}

// One replacement's state, shared by its continuations.
struct Replacement {
    AXRange range;
    QString text;
    AXElement element;
    bool byKeys = false;
    std::function<bool()> stillFront;
    QString before;
    std::function<void(Replace, ReplaceWay)> completion;
};

void attempt(const std::shared_ptr<Replacement>& r, ReplaceWay way, bool retry) {
    auto finish = [r, way](Replace result) { r->completion(result, way); };
    select(r->range, r->element, r->before, r->byKeys, r->stillFront, [r, way, retry, finish](Selection selection) {
        if (selection == Selection::frontChanged) return finish(Replace::frontChanged);
        if (selection == Selection::failed) return finish(Replace::selectFailed);
        write(r->text, way, r->element, r->stillFront, [r, way, retry, finish](bool written) {
            if (!written) return finish(Replace::frontChanged);
            // After a direct write only the text around the range counts.
            const std::optional<QString> inserted =
                way == ReplaceWay::paste ? std::optional<QString>(r->text) : std::nullopt;
            const double wait = way == ReplaceWay::paste ? kWaitAfterPaste : kWaitAfterWrite;
            waitReadback(r->element, r->before, r->range, inserted, wait,
                         [r, way, retry, finish, inserted](Readback result) {
                             if (result == Readback::ok) return finish(Replace::ok);
                             if (result == Readback::wrong) return finish(Replace::misplaced);
                             if (!retry)
                                 return finish(way == ReplaceWay::paste ? Replace::mismatch : Replace::writeFailed);
                             later(kSecondLook, [r, way, finish, inserted] {
                                 const Readback second =
                                     readback(r->before, stringAttribute(r->element, QStringLiteral("AXValue")),
                                              r->range, inserted);
                                 if (second == Readback::ok) return finish(Replace::ok);
                                 if (second == Readback::wrong) return finish(Replace::misplaced);
                                 attempt(r, way == ReplaceWay::write ? ReplaceWay::paste : ReplaceWay::write, false);
                             });
                         });
        });
    });
}

} // namespace

QString replaceWayName(ReplaceWay way) {
    return way == ReplaceWay::write ? QStringLiteral("write") : QStringLiteral("paste");
}

QString replaceName(Replace result) {
    switch (result) {
    case Replace::ok: return QStringLiteral("ok");
    case Replace::selectFailed: return QStringLiteral("selectFailed");
    case Replace::writeFailed: return QStringLiteral("writeFailed");
    case Replace::mismatch: return QStringLiteral("mismatch");
    case Replace::misplaced: return QStringLiteral("misplaced");
    case Replace::frontChanged: return QStringLiteral("frontChanged");
    }
    return {};
}

bool fieldInFront(qint32 pid, const AXElement& element) {
    const auto front = Platform::workspace().frontmostApplication();
    if (!front || front->pid != pid) return false;
    // The very field, not only its application: keys and pastes go to the
    // focus.
    const auto focused = elementAttribute(ax().application(pid), QStringLiteral("AXFocusedUIElement"));
    return focused && *focused == element;
}

void replaceSegment(const AXRange& range, const QString& text, const AXElement& element, ReplaceWay way, bool byKeys,
                    std::optional<qint32> frontPid, std::function<void(Replace, ReplaceWay)> completion) {
    auto r = std::make_shared<Replacement>();
    r->range = range;
    r->text = text;
    r->element = element;
    r->byKeys = byKeys;
    r->stillFront = [frontPid, element] { return !frontPid || fieldInFront(*frontPid, element); };
    r->completion = std::move(completion);

    const std::optional<QString> before = stringAttribute(element, QStringLiteral("AXValue"));
    if (!before || range.location < 0 || range.length < 0 || before->size() < range.location + range.length) {
        r->completion(Replace::selectFailed, way);
        return;
    }
    r->before = *before;
    if (segmentOf(r->before, range) == text) {
        r->completion(Replace::ok, way);
        return;
    }
    attempt(r, way, true);
}

void select(const AXRange& range, const AXElement& element, const QString& value, bool byKeys,
            std::function<bool()> stillFront, std::function<void(Selection)> done) {
    const QString segment = segmentOf(value, range);
    if (isSelected(element, range, segment)) return done(Selection::selected);
    if (!byKeys && ax().setAttribute(element, QStringLiteral("AXSelectedTextRange"), range) == Platform::AXError::success &&
        isSelected(element, range, segment))
        return done(Selection::selected);

    const std::optional<AXRange> current = rangeAttribute(element, QStringLiteral("AXSelectedTextRange"));
    if (!current) return done(Selection::failed);
    const std::optional<SelectionKeys> plan = selectionKeys(value, current->location, current->length, range);
    if (!plan) return done(Selection::failed);
    const int rights = plan->right + (plan->collapse ? 1 : 0);
    const int total = rights + plan->left;
    if (total > kMostSelectionKeys) return done(Selection::failed);

    QList<KeyPress> keys;
    for (int i = 0; i < rights; ++i)
        keys.append(kRightArrow);
    for (int i = 0; i < plan->left; ++i)
        keys.append(kShiftLeftArrow);
    auto state = std::make_shared<Check>();
    state->range = range;
    state->element = element;
    state->segment = segment;
    state->stillFront = stillFront;
    state->done = std::move(done);
    state->timeout = 0.4 + 0.01 * total;
    if (keys.isEmpty()) {
        later(kFirstCheck, [state] { check(state); });
        return;
    }
    postKeysOneByOne(keys, kKeyGap, stillFront, {}, [state](bool posted) {
        if (!posted) {
            collapseSelection(state->element);
            state->done(Selection::frontChanged);
            return;
        }
        later(kFirstCheck, [state] { check(state); });
    });
}

void write(const QString& text, ReplaceWay way, const AXElement& element, std::function<bool()> stillFront,
           std::function<void(bool)> done) {
    if (way == ReplaceWay::write) {
        // Aimed at the field itself; whether it took is the read-back's to say.
        ax().setAttribute(element, QStringLiteral("AXSelectedText"), text);
        done(true);
        return;
    }
    if (!stillFront()) {
        collapseSelection(element);
        done(false);
        return;
    }
    // A paste the field never took leaves the text on the clipboard; a
    // replacement gives the user's own clipboard back instead (its caller
    // says what became of the text).
    pasteKeepingClipboard(text, [done](PasteResult result) {
        if (result != PasteResult::pasted) giveBackNow();
        done(true);
    });
}

void waitReadback(const AXElement& element, const QString& before, const AXRange& range,
                  const std::optional<QString>& inserted, double wait, std::function<void(Readback)> done) {
    auto waited = std::make_shared<double>(0);
    auto step = std::make_shared<std::function<void()>>();
    *step = [element, before, range, inserted, wait, done, waited, weak = std::weak_ptr(step)] {
        const Readback result = readback(before, stringAttribute(element, QStringLiteral("AXValue")), range, inserted);
        if (result != Readback::ok && *waited < wait - 1e-9) {
            *waited += kReadbackPeriod;
            if (auto next = weak.lock()) later(kReadbackPeriod, [next] { (*next)(); });
            return;
        }
        done(result);
    };
    // Each pending step holds the chain; the first runs at once.
    (*step)();
}

Readback readback(const QString& before, const std::optional<QString>& after, const AXRange& range,
                  const std::optional<QString>& inserted) {
    if (!after || *after == before) return Readback::unchanged;
    const QString prefix = before.left(qsizetype(range.location));
    const QString suffix = before.mid(qsizetype(range.location + range.length));
    if (!after->startsWith(prefix) || !after->endsWith(suffix) || after->size() < prefix.size() + suffix.size())
        return Readback::wrong;
    if (!inserted) return Readback::ok;
    const QString middle = after->mid(prefix.size(), after->size() - prefix.size() - suffix.size());
    return normalizedSpaces(middle) == normalizedSpaces(*inserted) ? Readback::ok : Readback::wrong;
}

QString normalizedSpaces(const QString& text) {
    QString spaced = text;
    spaced.replace(QChar(0x00A0), QLatin1Char(' '));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return spaced.split(whiteSpace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

void postKeysOneByOne(QList<KeyPress> keys, double gap, std::function<bool()> stillFront,
                      std::function<void(KeyPress)> post, std::function<void(bool)> done) {
    struct Posting {
        QList<KeyPress> keys;
        qsizetype next = 0;
        double gap = 0;
        std::function<bool()> stillFront;
        std::function<void(KeyPress)> post;
        std::function<void(bool)> done;
    };
    auto p = std::make_shared<Posting>(
        Posting{std::move(keys), 0, gap, std::move(stillFront), std::move(post), std::move(done)});
    auto step = std::make_shared<std::function<void(std::shared_ptr<Posting>)>>();
    *step = [weakStep = std::weak_ptr(step)](std::shared_ptr<Posting> p) {
        if (p->next >= p->keys.size()) return p->done(true);
        if (!p->stillFront()) return p->done(false);
        const KeyPress key = p->keys.at(p->next++);
        if (p->post)
            p->post(key);
        else
            KeyTap::postTaggedKey(key.first, key.second);
        auto self = weakStep.lock();
        if (!self) return;
        Platform::scheduler().after(p->gap, [self, p] { (*self)(p); });
    };
    (*step)(p);
}

std::optional<SelectionKeys> selectionKeys(const QString& value, qint64 caret, qint64 selectedLength,
                                           const AXRange& range) {
    const qint64 collapsePoint = caret + std::max<qint64>(0, selectedLength);
    const qint64 end = range.location + range.length;
    if (range.length <= 0 || range.location < 0 || collapsePoint < range.location || collapsePoint > end ||
        end > value.size())
        return std::nullopt;
    QList<qint64> boundaries{0};
    for (const Text::Range& character : Text::characterRanges(value))
        boundaries.append(character.end());
    const auto isBoundary = [&](qint64 at) { return boundaries.contains(at); };
    if (!isBoundary(range.location) || !isBoundary(end) || !isBoundary(collapsePoint)) return std::nullopt;
    // Boundaries in (from, to].
    const auto characters = [&](qint64 from, qint64 to) {
        int n = 0;
        for (qint64 b : boundaries)
            if (b > from && b <= to) ++n;
        return n;
    };
    return SelectionKeys{selectedLength > 0, characters(collapsePoint, end), characters(range.location, end)};
}

void collapseSelection(const AXElement& element) {
    const std::optional<AXRange> selection = rangeAttribute(element, QStringLiteral("AXSelectedTextRange"));
    if (!selection || selection->length < 1) return;
    ax().setAttribute(element, QStringLiteral("AXSelectedTextRange"),
                      AXRange{selection->location + selection->length, 0});
}

} // namespace Filler
