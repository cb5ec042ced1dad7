#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Settings/SettingsDeps.h"

class HotKeyRecorder;
class Prefs;
class QCheckBox;
class QLabel;
class VoiceAvailability;
class WarningText;

// The shortcuts tab: the five hot keys with a recorder each, the
// next-tone, watch and voice switches, a warning under any combination
// the desktop or a known utility uses, and whether voice dictation can
// work for the current language here.
class ShortcutsPage : public QWidget {
public:
    ShortcutsPage(Prefs& prefs, SettingsDeps deps, QWidget* parent = nullptr);
    ~ShortcutsPage() override;

    HotKeyRecorder* recorder(HotKeyID id) const;
    // The warning under a hot key's row (hidden when none).
    WarningText* note(HotKeyID id) const;
    // The sections shown (three without an online provider).
    int sectionCount() const;
    QCheckBox* toneSwitch() const { return m_toneSwitch; }
    QCheckBox* watchSwitch() const { return m_watchSwitch; }
    QCheckBox* voiceSwitch() const { return m_voiceSwitch; }
    QLabel* voiceReason() const { return m_voiceReason; }
    QWidget* toneRows() const { return m_toneRows; }
    QWidget* watchRow() const { return m_watchRow; }
    QWidget* voiceRow() const { return m_voiceRow; }
    VoiceAvailability& voiceAvailability() const { return *m_voice; }

    // The settings window became the active window.
    void windowBecameActive();
    // Redraws every row from the settings (also the conflict look-up).
    void follow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* hotKeyRow(HotKeyID id, const QString& title, bool subRow, HotKeyRecorderModel::Accept accept = {});
    void showNote(HotKeyID id, bool subRow);
    QString checkLanguage() const;

    Prefs& m_prefs;
    SettingsDeps m_deps;
    QMap<HotKeyID, HotKeyRecorder*> m_recorders;
    QMap<HotKeyID, WarningText*> m_notes;
    QList<QWidget*> m_sections;
    QCheckBox* m_toneSwitch = nullptr;
    QWidget* m_toneRows = nullptr;
    QCheckBox* m_watchSwitch = nullptr;
    QWidget* m_watchRow = nullptr;
    QCheckBox* m_voiceSwitch = nullptr;
    QLabel* m_voiceReason = nullptr;
    QWidget* m_voiceRow = nullptr;
    VoiceAvailability* m_voice = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
