#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Core/Tone.h"

class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu. Stand-in until the status menu arrives: the
// icon and the main items (input bar, screen translation, watch, the tone
// while tones apply, settings, quit).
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
    const Actions& actions() const { return m_actions; }
    // How a hot key is shown in the menu ("Ctrl+Alt+T").

private:
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_toneMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
