#include "Zephlet/Settings/HotKeyRecorderModel.h"

#include "Platform/KeyEvent.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyCenter.h"

HotKeyRecorderModel::HotKeyRecorderModel(HotKeyID id, Prefs& prefs, Accept accept, Preview initial, QObject* parent)
    : QObject(parent), m_id(id), m_prefs(prefs), m_accept(std::move(accept)), m_recording(initial.recording),
      m_message(std::move(initial.message)) {
    for (auto signal : {&Prefs::inputBarHotKeyChanged, &Prefs::screenHotKeyChanged, &Prefs::watchHotKeyChanged,
                        &Prefs::voiceHotKeyChanged, &Prefs::toneHotKeyChanged})
        connect(&prefs, signal, this, &HotKeyRecorderModel::changed);
}

HotKeyRecorderModel::~HotKeyRecorderModel() { stop(); }

KeyCombo HotKeyRecorderModel::combo() const { return m_prefs.hotKey(m_id); }

QString HotKeyRecorderModel::needsModifierText() {
    // The keys as the caps and the menus name them.
    const QString names[] = {KeyCombo{0, KeyModifiers::control, {}}.caps().front().name,
                             KeyCombo{0, KeyModifiers::option, {}}.caps().front().name,
                             KeyCombo{0, KeyModifiers::command, {}}.caps().front().name};
    return L10n::format(tr_("Settings", "settings.hotkey.needsModifier.linux", "要带 %@、%@ 或 %@"),
                        {names[0], names[1], names[2]});
}

QString HotKeyRecorderModel::takenText() { return tr_("Settings", "settings.hotkey.taken", "这个组合被占用了"); }

QString HotKeyRecorderModel::recordingText() {
    return tr_("Settings", "settings.hotkey.recording", "按下新的组合键…");
}

void HotKeyRecorderModel::start() {
    m_message.clear();
    m_recording = true;
    if (!m_pause) m_pause = std::make_unique<HotKeyPause>();
    Q_EMIT changed();
}

void HotKeyRecorderModel::stop() {
    if (!m_recording) return;
    m_recording = false;
    // The last resume registers every stored combination again, the new
    // one included.
    m_pause.reset();
    Q_EMIT changed();
}

void HotKeyRecorderModel::click() {
    if (m_recording)
        stop();
    else
        start();
}

void HotKeyRecorderModel::setMessage(const QString& message) {
    m_message = message;
    Q_EMIT changed();
}

HotKeyRecorderModel::KeyResult HotKeyRecorderModel::key(const RecorderKey::Pressed& pressed, bool windowKey) {
    if (!m_recording) return KeyResult::pass;
    if (windowKey) return KeyResult::pass;
    if (pressed.keyCode == Platform::KeyCode::escape) {
        stop();
        return KeyResult::swallow;
    }
    const std::optional<KeyCombo> combo = RecorderKey::combo(pressed);
    if (!combo) {
        setMessage(needsModifierText());
        return KeyResult::swallow;
    }
    const bool ok = m_accept ? m_accept(*combo) : HotKeyCenter::shared().update(m_id, *combo);
    if (!ok) {
        m_message = takenText();
        stop();
        Q_EMIT changed();
        return KeyResult::swallow;
    }
    m_prefs.setHotKey(m_id, *combo);
    Log::event(QStringLiteral("hotkey_changed"), {{QStringLiteral("id"), QString::number(HotKeyIDs::rawValue(m_id))}});
    stop();
    return KeyResult::swallow;
}
