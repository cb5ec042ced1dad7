#include "Zephlet/InputBar/InputModel.h"

#include <QLocale>

#include "Platform/Platform.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/OnlineTranslation.h"

InputModel::InputModel(Prefs* prefs, OnlineTranslation* online, QObject* parent)
    : QObject(parent), m_prefs(prefs ? prefs : &Prefs::shared()),
      m_online(online ? online : &OnlineTranslation::shared()), m_toneMemory(*m_prefs) {}

void InputModel::setSource(const QString& text) {
    if (text == m_source) return;
    m_source = text;
    Q_EMIT sourceChanged(m_source);
}

void InputModel::setFilledNote(const QString& text) {
    if (text == m_filledNote) return;
    m_filledNote = text;
    Q_EMIT filledNoteChanged(m_filledNote);
}

void InputModel::setTranslation(const QString& text) {
    if (text == m_translation) return;
    m_translation = text;
    Q_EMIT translationChanged(m_translation);
}

void InputModel::setBackTranslation(const QString& text) {
    if (text == m_backTranslation) return;
    m_backTranslation = text;
    Q_EMIT backTranslationChanged(m_backTranslation);
}

void InputModel::setToneOff(std::optional<ToneOff> off) {
    if (off.has_value() == m_toneOff.has_value() && (!off || *off == *m_toneOff)) return;
    m_toneOff = off;
    Q_EMIT toneOffChanged();
}

void InputModel::setTargetApp(const std::optional<QString>& bundleID, const std::optional<QString>& appName) {
    targetBundleID = bundleID;
    targetAppName = appName;
    m_toneMemory.targetChanged(bundleID);
    const Tone remembered = m_toneMemory.tone(bundleID);
    if (remembered != tone) {
        tone = remembered;
        Q_EMIT toneChanged();
    }
}

void InputModel::chooseTone(Tone chosen, bool coalesce) {
    m_toneMemory.set(chosen, targetBundleID);
    const bool changed = chosen != tone;
    tone = chosen;
    if (changed) Q_EMIT toneChanged();
    Q_EMIT toneChosen(chosen, coalesce);
}

std::optional<std::tuple<QString, std::optional<QString>, Tone>> InputModel::statusMenuTone() const {
    // Tones shape online translation only.
    if (!m_online->hasProvider() || m_prefs->onlineTranslation() != true) return std::nullopt;
    const auto front = Platform::workspace().frontmostApplication();
    if (!front || front->bundleID.isEmpty()) return std::nullopt;
    const std::optional<QString> name = front->name.isEmpty() ? std::nullopt : std::optional<QString>(front->name);
    const Tone shown = targetBundleID == front->bundleID ? tone : m_toneMemory.tone(front->bundleID);
    return std::make_tuple(front->bundleID, name, shown);
}

const QLocale& InputModel::uiLocale() { return UILanguage::locale(); }
