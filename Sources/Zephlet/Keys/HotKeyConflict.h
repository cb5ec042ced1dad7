#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/SystemShortcuts.h"
#include "Zephlet/Core/HotKey.h"

// A clash of a hot key with one of the desktop's own shortcuts or with the
// default shortcut of a well-known utility that is running. It only warns;
// refusing a combination is the hot-key centre's business.
class HotKeyConflict {
public:
    enum class Kind { system, app };
    // A running application: bundle identifier and the name users see.
    using RunningApp = std::pair<QString, QString>;

    static HotKeyConflict system() { return HotKeyConflict(Kind::system, {}); }
    static HotKeyConflict app(QString name) { return HotKeyConflict(Kind::app, std::move(name)); }

    Kind kind() const { return m_kind; }
    // The application's name (app clashes).
    const QString& appName() const { return m_appName; }
    // The warning shown under the hot key's row.
    QString message() const;
    bool operator==(const HotKeyConflict&) const = default;

    // The lookup the settings page uses; replaceable (tests). Initially
    // find() against the system's shortcuts (read at most once a second) and
    // the known applications running now.
    static std::function<std::optional<HotKeyConflict>(const KeyCombo&)> lookup;

    // The enabled system shortcuts; empty when the list cannot be read.
    static QList<KeyCombo> systemHotKeys();
    // The enabled, well-formed entries of the system's list, in order, with
    // their modifiers reduced to command, shift, option and control.
    static QList<KeyCombo> combos(const std::vector<Platform::SystemShortcut>& symbolic);
    // The running applications that are known utilities, in the
    // workspace's order.
    static QList<RunningApp> runningApps();
    static std::optional<HotKeyConflict> find(const KeyCombo& combo, const QList<KeyCombo>& system,
                                              const QList<RunningApp>& running);

    // Key codes for which a system shortcut on the fn layer still counts.
    static const QSet<quint32>& fnKeys();
    // Default combinations of utilities that often clash, by bundle
    // identifier.
    static const QHash<QString, QList<KeyCombo>>& knownApps();

    // Forgets the cached system shortcuts and restores the initial lookup.
    static void resetForTesting();

private:
    HotKeyConflict(Kind kind, QString appName) : m_kind(kind), m_appName(std::move(appName)) {}
    static std::optional<HotKeyConflict> initialLookup(const KeyCombo& combo);

    Kind m_kind;
    QString m_appName;
};
