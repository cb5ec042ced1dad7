#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Keys/RecorderKey.h"

class HotKeyPause;
class Prefs;

// The state a recorder starts in (previews of the settings window).
struct HotKeyRecorderPreview {
    bool recording = false;
    QString message;
};

// What one hot-key recorder does, without its widgets: idle, it shows the
// stored combination; recording, it holds the hot-key centre paused and
// takes the next combination typed in the program. A combination needs
// Ctrl, Alt or Super; it is then accepted (by `accept`, else by the
// centre's update), stored in the settings and logged, or refused with a
// message that stays until the next start. Escape stops. Main thread.
class HotKeyRecorderModel : public QObject {
    Q_OBJECT
public:
    using Accept = std::function<bool(const KeyCombo&)>;
    using Preview = HotKeyRecorderPreview;
    enum class KeyResult { pass, swallow };

    HotKeyRecorderModel(HotKeyID id, Prefs& prefs, Accept accept = {}, Preview initial = {},
                        QObject* parent = nullptr);
    // Stops: the centre is resumed before the model is gone.
    ~HotKeyRecorderModel() override;

    HotKeyID id() const { return m_id; }
    KeyCombo combo() const;
    bool recording() const { return m_recording; }
    QString message() const { return m_message; }
    // Whether this model holds a pause of the hot-key centre now.
    bool holdsPause() const { return m_pause != nullptr; }

    // Clears the message, pauses the hot keys and records.
    void start();
    // Ends recording and resumes the hot keys; nothing when idle.
    void stop();
    // The recorder's button: stop while recording, else start.
    void click();
    // A key typed in the program while recording. `windowKey`: the window's
    // own close or tab key, which passes to the window.
    KeyResult key(const RecorderKey::Pressed& pressed, bool windowKey);

    static QString needsModifierText();
    static QString takenText();
    static QString recordingText();

Q_SIGNALS:
    void changed();

private:
    void setMessage(const QString& message);

    HotKeyID m_id;
    Prefs& m_prefs;
    Accept m_accept;
    bool m_recording = false;
    QString m_message;
    std::unique_ptr<HotKeyPause> m_pause;
};
