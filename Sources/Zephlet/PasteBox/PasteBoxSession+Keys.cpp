// The paste box's arming and leaving, and its keys: the first Return puts
// the translation into the box, Escape within 10 s brings the typed text
// back, the second Return sends, and the chat application's own keys hand
// the keyboard back after the box's text was placed where needed.
#include "Zephlet/PasteBox/PasteBoxSession.h"

#include <QPointer>

#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/KeyTap.h"
#include "Zephlet/PasteBox/PasteBoxLanding.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"
#include "Zephlet/PasteBox/PasteBoxWindows.h"

namespace {

constexpr double kReplacedNote = 10;
constexpr double kMediaReplay = 0.5;

} // namespace

void PasteBoxSession::pasteBoxArmed(const Filler::Target& target, bool pasteBoxMode) {
    if (!pasteBoxMode) return leavePasteBox(QStringLiteral("mode"));
    // The same window as measured, told by the window list (the target's
    // frame may include the window manager's decorations).
    const bool sameWindow = m_paste.measured && target.app && target.app->pid == m_paste.measured->box.pid &&
                            target.windowRect &&
                            PasteBox::matchWindow(PasteBox::windows(), target.app->pid, *target.windowRect) ==
                                m_paste.measured->box.windowID &&
                            PasteBox::windows(m_paste.measured->box.windowID).value(0).frame ==
                                m_paste.measured->box.windowFrame;
    if (sameWindow && pasteBoxVisible()) {
        if (!pasteBoxKey() && !m_bar->busy()) {
            m_pasteBox->takeKeyboard();
            m_pasteBox->startWarmup();
        }
        return;
    }
    measurePasteBox(target, true, std::nullopt, false);
}

void PasteBoxSession::leavePasteBox(const QString& why) {
    m_paste.keyBeforeMove = false;
    const bool hasText = m_paste.made && !pasteBoxText().isEmpty();
    if (!m_paste.measured && !pasteBoxVisible() && !hasText) {
        m_paste.measured.reset();
        ++m_paste.measureGen;
        pasteLook(false);
        return;
    }
    const bool inFront = PasteBox::frontIs(m_paste.pid);
    if (why != QLatin1String("off")) {
        if (hasText && pasteBoxVisible() && inFront && why == QLatin1String("hidden")) {
            Log::event(QStringLiteral("pastebox_kept"), {{QStringLiteral("why"), why}, {QStringLiteral("shown"), QStringLiteral("true")}});
            return;
        }
        m_paste.measured.reset();
        ++m_paste.measureGen;
        pasteLook(false);
        if (pasteBoxVisible()) m_pasteBox->hide();
        if (hasText) {
            Log::event(QStringLiteral("pastebox_kept"), {{QStringLiteral("why"), why}, {QStringLiteral("shown"), QStringLiteral("false")}});
        } else {
            m_paste.flow.stage = PasteBox::Flow::Empty{};
            if (m_paste.tracker) m_paste.tracker->stop();
            Log::event(QStringLiteral("pastebox_left"), {{QStringLiteral("why"), why}});
        }
        return;
    }
    // The resident mode ends: the typed text goes into the chat
    // application, or to the clipboard when it cannot. The log says how the
    // place ended, not that one started.
    if (pasteBoxVisible() && hasText && !m_bar->busy() && inFront) {
        QPointer<PasteBoxSession> weak = this;
        placePasteText(QStringLiteral("off"), false, [weak](bool placed) {
            if (!weak) return;
            weak->endPasteSession(!placed);
            Log::event(QStringLiteral("pastebox_left"), {{QStringLiteral("why"), QStringLiteral("off")},
                                                          {QStringLiteral("placed"), Log::flag(placed)}});
        });
        return;
    }
    endPasteSession(hasText);
    Log::event(QStringLiteral("pastebox_left"), {{QStringLiteral("why"), QStringLiteral("off")},
                                                  {QStringLiteral("placed"), QStringLiteral("false")}});
}

// The white space typed before the text goes with its translation over a
// draft: it parts the draft's last word from the translation's first (the
// translation itself comes trimmed).
QString PasteBoxSession::afterDraft(const QString& typed, const QString& translation) const {
    if (!m_paste.measured || m_paste.measured->box.empty) return translation;
    qsizetype lead = 0;
    while (lead < typed.size() && typed.at(lead).isSpace()) ++lead;
    if (lead == 0 || (!translation.isEmpty() && translation.at(0).isSpace())) return translation;
    return typed.left(lead) + translation;
}

bool PasteBoxSession::pasteBoxCommit(const QString& committed) {
    const QString text = afterDraft(m_pasteBox ? m_pasteBox->settledText() : QString(), committed);
    if (m_paste.pendingPlace) {
        auto place = std::exchange(m_paste.pendingPlace, nullptr);
        m_paste.pendingWork.cancel();
        // On the next turn, once the model's commit has finished: a place
        // run inside it would reset the model under the commit.
        Platform::scheduler().after(0, [place = std::move(place), text] { place(text); });
        return true;
    }
    if (!m_paste.measured) return false;
    if (pasteBoxVisible() && std::holds_alternative<PasteBox::Flow::Typing>(m_paste.flow.stage)) {
        replacePasteText(text);
        return true;
    }
    Log::event(QStringLiteral("commit_skipped"), {{QStringLiteral("by"), QStringLiteral("pastebox")}});
    return true;
}

void PasteBoxSession::replacePasteText(const QString& text) {
    const QString source = pasteBoxText();
    m_pasteBox->setText(text);
    m_paste.flow.stage = PasteBox::Flow::Translated{source, Platform::clock().now()};
    m_model.reset();
    m_bar->single().showNote(tr_("PasteBox", "input.pasteBox.replaced", "已换成译文 · 回车发送 · Esc 换回原文"),
                             kReplacedNote);
    placePasteBar();
    m_bar->noteActivity();
    Log::event(QStringLiteral("pastebox_replaced"), {{QStringLiteral("app"), pasteAppName()}});
}

bool PasteBoxSession::pasteReturn(const Platform::KeyEvent& key) {
    if (m_bar->busy()) return true;
    if (m_pasteBox && m_pasteBox->textView().composing()) return false;
    if (const auto* translated = std::get_if<PasteBox::Flow::Translated>(&m_paste.flow.stage)) {
        // Without a measured box there is nowhere to send: the stage stays,
        // so Escape and Return keep working.
        if (!m_paste.measured) return true;
        m_paste.flow.stage = PasteBox::Flow::Placing{translated->source};
        sendPasteBox(key);
        return true;
    }
    if (std::holds_alternative<PasteBox::Flow::Typing>(m_paste.flow.stage)) {
        m_model.commit();
        return true;
    }
    if (std::holds_alternative<PasteBox::Flow::Empty>(m_paste.flow.stage)) passKeyToApp(key, false);
    return true;
}

bool PasteBoxSession::pasteEscape(const std::optional<Platform::KeyEvent>& key) {
    if (m_bar->busy()) return true;
    const bool composing = m_pasteBox && m_pasteBox->textView().composing();
    const PasteBox::Flow::Decision decision = m_paste.flow.pressEscape(composing, Platform::clock().now());
    switch (decision.kind) {
    case PasteBox::Flow::Decision::inputMethod: return false;
    case PasteBox::Flow::Decision::handBackKey:
        if (key) passKeyToApp(*key, false);
        return true;
    case PasteBox::Flow::Decision::placeAsTyped:
        placePasteText(QStringLiteral("escape"), false, [](bool) {});
        return true;
    case PasteBox::Flow::Decision::ignore: return true;
    case PasteBox::Flow::Decision::restore:
        m_pasteBox->setText(decision.source);
        m_bar->single().clearUndo();
        m_model.setSource(decision.source);
        placePasteBar();
        Log::event(QStringLiteral("pastebox_undo"), {{QStringLiteral("app"), pasteAppName()}});
        return true;
    }
    return true;
}

bool PasteBoxSession::pasteHandoffKey(const Platform::KeyEvent& key, PasteBox::Handoff why) {
    if (!m_paste.measured) return m_bar->busy();
    if (m_bar->busy()) return true;
    const double delay = why == PasteBox::Handoff::pasteMedia ? kMediaReplay : 0;
    const std::optional<qint32> pid = m_paste.pid;
    auto replay = [delay, pid, key](bool placed) {
        if (!placed) return;
        Platform::scheduler().after(delay, [pid, key] {
            if (PasteBox::frontIs(pid)) KeyTap::repostTagged(key);
        });
    };
    const QString reason = PasteBox::name(why);
    switch (m_paste.flow.handoff(why, Platform::clock().now())) {
    case PasteBox::Flow::HandoffAction::placeTranslated: placePasteText(reason, true, replay); return true;
    case PasteBox::Flow::HandoffAction::placeAsTyped: placePasteText(reason, false, replay); return true;
    case PasteBox::Flow::HandoffAction::passKey:
        Log::event(QStringLiteral("pastebox_handoff"), {{QStringLiteral("what"), reason},
                                                         {QStringLiteral("placed"), QStringLiteral("none")},
                                                         {QStringLiteral("app"), pasteAppName()}});
        passKeyToApp(key, true);
        return true;
    }
    return true;
}

void PasteBoxSession::pasteBoxTakeFailed(const std::vector<Platform::KeyEvent>& keys) {
    if (m_pasteBox) m_pasteBox->hide();
    syncMouseZone();
    // Each key down and up, in the order typed, as the user typed it.
    for (const Platform::KeyEvent& key : keys)
        if (key.type == Platform::KeyEvent::Type::keyDown) KeyTap::repostTagged(key);
    refreshLook();
}

void PasteBoxSession::returnPassedToApp(qint32 pid) {
    if (!m_paste.pid) return;
    if (*m_paste.pid != pid || m_paste.measured) return;
    QPointer<PasteBoxSession> weak = this;
    Platform::scheduler().after(0.5, [weak] {
        if (weak) weak->remeasureIfFellBack();
    });
}
