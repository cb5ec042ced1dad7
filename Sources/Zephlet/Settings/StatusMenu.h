#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Core/Tone.h"

class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu. Stand-in until the status menu arrives: the
// icon and the main items (input bar, screen translation, watch, the tone
// while tones apply, settings, quit).
//
// The icon is there from the start; when no tray host runs yet (a session
// whose panel starts after the program, as at login) that is logged once
// ("tray_unavailable") and the icon docks as soon as a host appears
// ("tray_available"). A left click opens the menu, as a right click does.
class StatusMenu {
public:
    struct ToneState {
        Tone current = Tone::chat;
        std::optional<QString> bundleID;
        std::optional<QString> footnote;
        std::optional<KeyCombo> nextKey;
    };
    struct Actions {
        std::function<void()> openInputBar;
        std::function<bool()> isEnabled;
        std::function<void()> openScreenTranslate;
        std::function<void()> openSettings;
        std::function<void()> toggleWatch;
        std::function<bool()> isWatching;
        std::function<std::optional<ToneState>()> tone;
        std::function<void(Tone, std::optional<QString>)> chooseTone;
    };

    explicit StatusMenu(Actions actions);
    ~StatusMenu();

    // Rebuilds the menu's items from the current state.
    void refresh();

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    const Actions& actions() const { return m_actions; }

    // Whether a tray host runs (QSystemTrayIcon's answer; tests replace it).
    static std::function<bool()>& trayAvailable();
    // How often the program looks for a tray host while there is none.
    static constexpr double kTrayPollSeconds = 2.0;

private:
    void dockWhenATrayAppears();
    void openAtIcon();

    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_toneMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    Platform::TimerHandle m_trayPoll;
};
