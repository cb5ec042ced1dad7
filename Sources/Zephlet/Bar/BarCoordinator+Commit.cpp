// Committing the bar's text into the application, and passing Return on
// to it afterwards so that a chat application sends the message.
#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"

using Filler::FocusKind;
using Filler::Method;

namespace {

constexpr double kBounce = 0.1;
constexpr double kPassGap = 2.0;
constexpr double kAfterPass = 0.15;
constexpr double kPasteSettle = 0.03;
constexpr int kReturnKey = 36;

// "true" when the field shows the text, "false" when it does not, "unknown"
// when it cannot be read.
QString verification(const QString& text, const Filler::Target& target) {
    if (!target.element) return QStringLiteral("unknown");
    const std::optional<QString> value = Filler::stringAttribute(*target.element, QStringLiteral("AXValue"));
    if (!value) return QStringLiteral("unknown");
    return Log::flag(value->contains(text));
}

bool mayPost() {
    const Platform::Permissions& p = Platform::permissions();
    return p.accessibilityTrusted() || (!Filler::readsOtherApps && p.canPostEvents());
}

} // namespace

struct BarCoordinator::Fill {
    QString text;
    double start = 0;
    InputModel::CommittedOnline online;
    std::optional<InputModel::CommittedGlossary> glossary;
    std::optional<int> before;
    bool hide = false;
    bool dim = false;
    double linger = 0;
    Filler::Target target;
};

void BarCoordinator::commit(const QString& text) {
    if (m_hooks.pasteBoxCommit(text)) return;
    if (m_single->takeCommit(text)) return;
    if (!panelVisible() || m_busy) {
        Log::event(QStringLiteral("commit_skipped"));
        return;
    }
    auto fill = std::make_shared<Fill>();
    fill->text = text;
    fill->start = Platform::clock().monotonic();
    fill->online = m_model.committedOnline();
    fill->glossary = m_model.committedGlossary();
    setBusy(true);
    fill->target = m_target;
    fill->before = Filler::occurrences(text, m_target);
    const bool tapRuns = m_keyTap && m_keyTap->isEnabled();
    const bool secure = Filler::secureInputPid().has_value();
    fill->linger = m_model.prefs().fillLinger();
    const bool opaque = m_target.focus == FocusKind::opaque;
    fill->hide = tapRuns && m_resident && !secure && !opaque;
    fill->dim = tapRuns && m_resident && !secure && opaque && fill->linger <= 0;

    std::weak_ptr<BarCoordinator*> weak = m_self;
    auto beforePaste = [weak, fill](Filler::PasteAction paste) {
        auto alive = weak.lock();
        if (!alive || !*alive) {
            paste();
            return;
        }
        BarCoordinator& self = **alive;
        if (fill->hide) {
            self.hideForPaste(paste);
            return;
        }
        if (self.panelKey()) {
            self.giveKeyboardBack(true, [weak, paste](std::optional<BarPanel::Handback>) {
                if (auto again = weak.lock(); again && *again) (*again)->keepKeyboardAway();
                paste();
            });
        } else {
            self.keepKeyboardAway();
            paste();
        }
        if (fill->dim && self.m_panel) self.m_panel->setAlpha(0);
    };
    auto completion = [weak, fill](Filler::Filled filled) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->afterFill(*fill, filled);
    };
    Filler::fill(text, m_target, beforePaste, completion);
}

void BarCoordinator::afterFill(const Fill& fill, const Filler::Filled& filled) {
    const Method method = filled.method;
    const QString verified = verification(fill.text, fill.target);
    Log::Fields fields{{QStringLiteral("method"), Filler::methodName(method)},
                       {QStringLiteral("ms"), Log::ms(fill.start)},
                       {QStringLiteral("app"), fill.target.appName()},
                       {QStringLiteral("verified"), verified},
                       {QStringLiteral("online"), Log::flag(fill.online.online)}};
    if (fill.before) {
        if (const std::optional<int> after = Filler::occurrences(fill.text, fill.target))
            fields.insert(QStringLiteral("copies"), QString::number(*after - *fill.before));
    }
    const bool landedAsFarAsKnown = method != Method::copyOnly && verified != QLatin1String("false");
    QList<QString> glossaryResults;
    if (fill.glossary) {
        using Kind = GlossaryOutcome::Kind;
        QString field = QStringLiteral("miss");
        switch (fill.glossary->outcome.kind()) {
        case Kind::applied:
            field = QStringLiteral("hit");
            glossaryResults = {QStringLiteral("hit")};
            break;
        case Kind::missed:
            if (fill.glossary->online) {
                field = QStringLiteral("hit_miss");
                glossaryResults = {QStringLiteral("hit"), QStringLiteral("miss")};
            } else {
                glossaryResults = {QStringLiteral("miss")};
            }
            break;
        case Kind::needsOnline: glossaryResults = {QStringLiteral("miss")}; break;
        case Kind::none: break;
        }
        fields.insert(QStringLiteral("glossary"), field);
    }
    Log::event(QStringLiteral("filled"), fields);
    for (const QString& result : glossaryResults) {
        if (result == QLatin1String("hit") && !landedAsFarAsKnown) continue;
        Log::event(QStringLiteral("glossary_filled"), {{QStringLiteral("result"), result}});
    }
    if (fill.online.online && fill.online.tone && landedAsFarAsKnown &&
        (*fill.online.tone == Tone::business || *fill.online.tone == Tone::romance))
        Log::event(QStringLiteral("tone_filled"), {{QStringLiteral("tone"), fill.online.tone->rawValue()}});
    m_hooks.filled(Filler::methodName(method));

    // A text that went nowhere stays in the bar: nothing put it into the
    // field (or the field visibly lacks it after a paste that gave the
    // clipboard back), so resetting the bar would lose it.
    const bool wentNowhere = method == Method::none || (method != Method::copyOnly && verified == QLatin1String("false"));
    QString notice = filled.notice();
    if (notice.isEmpty() && method == Method::copyOnly)
        notice = tr_("App", "notice.copiedOnly.linux", "已复制译文，请按 Ctrl+V 粘贴");
    if (wentNowhere && notice.isEmpty())
        notice = tr_("App", "notice.fillMissed", "译文没能填进输入框，还留在输入条里");
    if (!notice.isEmpty()) m_hooks.notice(notice, QString());

    if (wentNowhere) {
        Log::event(QStringLiteral("fill_kept"), {{QStringLiteral("method"), Filler::methodName(method)},
                                                 {QStringLiteral("verified"), verified}});
        setBusy(false);
        if (m_resident && m_target.focus != FocusKind::secure && m_panel) {
            m_panel->bringToFront();
            if (!m_hooks.snapshotActive()) m_panel->makeKey();
            m_keptAway = false;
            refreshLook();
        }
        flushHeldKeys();
        return;
    }

    m_model.reset();
    const bool lingers = fill.target.focus == FocusKind::opaque && method == Method::paste && fill.linger > 0;
    if (lingers) m_model.showFilled(fill.linger);
    withKeyState([&](KeyTapState& s) { s.returnPass = ReturnPass{method != Method::copyOnly, std::nullopt}; });
    setBusy(false);
    if (!m_resident) return;

    auto settle = [lingers, linger = fill.linger](BarCoordinator& self) {
        if (self.m_resident && (self.panelVisible() || self.m_keptAway)) {
            if (lingers) {
                self.m_panel->bringToFront();
                self.m_model.showFilled(linger);
                self.m_lastActivity = Platform::clock().now().addMSecs(qint64((linger - kIdleCollapse) * 1000));
                self.later(linger, [](BarCoordinator& again) { again.collapseIfIdle(); });
            } else {
                self.orderOut();
            }
        }
        self.m_keptAway = false;
        self.finishFill();
    };
    const bool tapRuns = m_keyTap && m_keyTap->isEnabled();
    if (tapRuns && !Filler::secureInputPid()) {
        if (panelKey()) {
            std::weak_ptr<BarCoordinator*> weak = m_self;
            giveKeyboardBack(false, [weak, settle](std::optional<BarPanel::Handback>) {
                if (auto alive = weak.lock(); alive && *alive) settle(**alive);
            });
        } else {
            settle(*this);
        }
        if (fill.dim && m_panel) m_panel->setAlpha(0);
        return;
    }
    // No routing: the bar comes back with the keyboard.
    m_panel->bringToFront();
    if (!m_hooks.snapshotActive()) m_panel->makeKey();
    m_keptAway = false;
    finishFill();
}

void BarCoordinator::finishFill() {
    followCaret();
    m_hooks.saveWindow(QStringLiteral("state-after-fill"), 0.4);
    m_hooks.saveState(QStringLiteral("state-after-fill"));
    flushHeldKeys();
}

void BarCoordinator::hideForPaste(std::function<void()> then) {
    const double start = Platform::clock().monotonic();
    m_handingBack = true;
    syncKeyState();
    m_keyboardMovedAt = start;
    orderOut();
    later(kPasteSettle, [start, then = std::move(then)](BarCoordinator& self) {
        self.m_handingBack = false;
        self.syncKeyState();
        self.m_keyboardMovedAt = Platform::clock().monotonic();
        Log::event(QStringLiteral("keyboard_back"),
                   {{QStringLiteral("by"), QStringLiteral("hide")}, {QStringLiteral("ms"), Log::ms(start)}});
        if (then) then();
        self.refreshLook();
        self.replayQueuedAfterHandback();
    });
}

void BarCoordinator::passReturn() {
    if (m_single->passReturnWhileReplacing()) return;
    const bool terminal = Filler::isTerminal(m_target.app ? m_target.app->bundleID : std::nullopt);
    if (!mayPost()) return;
    const double now = Platform::clock().monotonic();
    const bool pass = withKeyState([&](KeyTapState& s) {
        ReturnPass& rp = s.returnPass;
        if (!rp.armed || terminal || m_busy) return false;
        if (rp.lastPassed && now - *rp.lastPassed > kPassGap) {
            rp.armed = false;
            return false;
        }
        if (rp.lastPassed && now - *rp.lastPassed <= kBounce) return false;
        rp.lastPassed = now;
        return true;
    });
    if (!pass) return;
    setBusy(true);

    auto post = [](BarCoordinator& self, std::optional<BarPanel::Handback> way) {
        self.keepKeyboardAway();
        KeyTap::postTaggedKey(kReturnKey, 0);
        Log::event(QStringLiteral("return_passed"),
                   {{QStringLiteral("app"), self.m_target.appName()},
                    {QStringLiteral("by"), way ? handbackName(*way) : QStringLiteral("direct")}});
        const Filler::Target passedTo = self.m_target;
        self.later(kAfterPass, [passedTo](BarCoordinator& again) {
            again.setBusy(false);
            const Filler::Focused focused = Filler::focusedElement();
            const std::optional<qint32> pid =
                passedTo.app ? std::optional<qint32>(passedTo.app->pid) : std::nullopt;
            if (focused.pid != pid || focused.element != passedTo.element)
                again.withKeyState([](KeyTapState& s) {
                    s.returnPass.armed = false;
                    s.returnPass.lastPassed.reset();
                });
            if (!again.m_resident) return;
            again.followCaret();
            if (again.routingUsable()) {
                again.orderOut();
            } else {
                again.m_panel->bringToFront();
                if (!again.m_hooks.snapshotActive()) again.m_panel->makeKey();
            }
            again.m_keptAway = false;
            again.refreshLook();
            again.flushHeldKeys();
        });
    };
    if (panelKey()) {
        std::weak_ptr<BarCoordinator*> weak = m_self;
        giveKeyboardBack(false, [weak, post](std::optional<BarPanel::Handback> way) {
            if (auto alive = weak.lock(); alive && *alive) post(**alive, way);
        });
    } else {
        post(*this, std::nullopt);
    }
}
