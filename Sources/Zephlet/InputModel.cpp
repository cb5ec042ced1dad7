#include "Zephlet/InputModel.h"

#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Prefs.h"

InputModel::InputModel(Prefs* prefs, OnlineTranslation* online, QObject* parent)
    : QObject(parent), m_prefs(prefs ? prefs : &Prefs::shared()),
      m_online(online ? online : &OnlineTranslation::shared()) {}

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

void InputModel::chooseTone(Tone chosen, bool) { tone = chosen; }

std::optional<std::tuple<QString, std::optional<QString>, Tone>> InputModel::statusMenuTone() const {
    // Tones shape online translation only; without a provider they never
    // apply.
    if (!m_online->hasProvider()) return std::nullopt;
    return std::nullopt;
}
