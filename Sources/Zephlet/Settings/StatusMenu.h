#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Core/Tone.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu: the entry to every feature. The menu is
// rebuilt whenever it opens and whenever what it shows changes (resident
// mode, accessibility trust, updates). Actions on the user's work first
// hand the keyboard back to the application that was in front and run
// 0.3 s later. The icon tells the input bar on or off, trust missing (red)
// and an update (a badge).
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
        // The screen translation of the clipboard's image.
        std::function<void()> translateClipboardImage;
        // Opens the first-run window at its accessibility step.
        std::function<void()> openFirstRunAccessibility;
        std::function<void()> sendFeedback;
    };

    explicit StatusMenu(Actions actions);
    ~StatusMenu();

    // Rebuilds the menu's items from the current state.
    void refresh();

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    const Actions& actions() const { return m_actions; }

    // The menu's own actions (also run by its items).
    void openAccessibility();
    void showWhatsNew(const QString& version, const QString& notes);
    // Hands the keyboard back to the application in front before the menu
    // was used (only while this program is in front), then runs `then`
    // kReturnDelay seconds later.
    void returnToPreviousApp(std::function<void()> then);
    std::optional<qint32> previousApp() const { return m_previousApp; }

    // Whether the program may read other applications' fields.
    static bool trusted();

    static constexpr double kTrustPollSeconds = 3.0;
    static constexpr double kReturnDelay = 0.3;

    // Whether a tray host runs (QSystemTrayIcon's answer; tests replace it).
    static std::function<bool()>& trayAvailable();
    // How often the program looks for a tray host while there is none.
    static constexpr double kTrayPollSeconds = 2.0;

private:
    void dockWhenATrayAppears();
    void openAtIcon();
    void aboutToShow();
    void setIcon();
    void addUpdateRows();
    QAction* add(const QString& title, std::function<void()> action);

    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_toneMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    Platform::TimerHandle m_trayPoll;
    Platform::TimerHandle m_trustPoll;
    std::optional<bool> m_lastTrusted;
    std::optional<qint32> m_previousApp;
    Platform::Subscription m_activation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
