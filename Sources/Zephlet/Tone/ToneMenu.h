#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Core/Tone.h"

class QAction;
class QMenu;

// The tone menu: shown from the tone badge of the bar (with a header) and
// as the status menu's tone submenu (without). One item per tone with its
// detail as a second line and its symbol, a check mark on the current
// tone, the next-tone key shown on the tone it would switch to, and a
// footnote on how the choice is remembered.
namespace ToneMenu {

// The payload of a tone item (its QAction's data).
struct Choice {
    Tone tone;
};

// The target of every item: hands the chosen tone to `pick`.
class Handler final : public QObject {
public:
    explicit Handler(std::function<void(Tone)> pick, QObject* parent = nullptr)
        : QObject(parent), m_pick(std::move(pick)) {}
    // The item's action: picks the item's tone; items without a Choice do
    // nothing.
    void choose(QAction* item);

private:
    std::function<void(Tone)> m_pick;
};

// A new menu titled "tone.menu.title". The next-tone key shows only as a
// hint (the global hot key does the switching).
std::unique_ptr<QMenu> make(Tone current, const std::optional<QString>& footnote,
                            const std::optional<KeyCombo>& nextKey, bool header, std::function<void(Tone)> pick);

// The menu's last line for the target application: in a browser, that
// the choice is not remembered; elsewhere, that it is remembered in the
// named application; none without an application or without a name.
std::optional<QString> footnote(const std::optional<QString>& bundleID, const QString& appName);

// How a next-tone key shows in the menu ("Ctrl+Alt+T"), or none when its
// character, lower-cased, is not exactly one letter, digit or mark.
std::optional<QString> keyEquivalent(const KeyCombo& key);

// The menu's title.
QString title();

} // namespace ToneMenu

Q_DECLARE_METATYPE(ToneMenu::Choice)
