#include "Zephlet/Keys/HotKeyFallback.h"

#include <QStringList>

#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyConflict.h"

namespace HotKeyFallback {

bool desktopBinds(const KeyCombo& combo) {
    const auto conflict = HotKeyConflict::lookup(combo);
    return conflict && conflict->kind() == HotKeyConflict::Kind::system;
}

bool registerHotKey(HotKeyID id, Prefs& prefs, HotKeyCenter::Action action, HotKeyCenter::Action release,
                    const std::function<void(const Move&)>& moved) {
    HotKeyCenter& center = HotKeyCenter::shared();
    const KeyCombo stored = prefs.hotKey(id);
    if (!DefaultHotKeys::isCandidate(id, stored)) return center.registerHotKey(id, stored, action, release);

    QString why = QStringLiteral("desktop");
    if (!desktopBinds(stored)) {
        if (center.registerHotKey(id, stored, action, release)) return true;
        why = QStringLiteral("refused");
    }
    KeyCombo tried = stored;
    while (const auto candidate = DefaultHotKeys::next(id, tried, desktopBinds)) {
        tried = *candidate;
        if (!center.registerHotKey(id, *candidate, action, release)) continue;
        const Move move{id, stored, *candidate, why};
        Log::event(QStringLiteral("hotkey_default_moved"), {{QStringLiteral("id"), QString::number(HotKeyIDs::rawValue(id))},
                                                            {QStringLiteral("from"), stored.menuHint()},
                                                            {QStringLiteral("to"), candidate->menuHint()},
                                                            {QStringLiteral("why"), why}});
        prefs.setHotKey(id, *candidate);
        if (moved) moved(move);
        return true;
    }
    // Nothing free: the stored combination stays wanted (a later resume
    // may get it) and the refusal is on record.
    Log::event(QStringLiteral("hotkey_default_refused"), {{QStringLiteral("id"), QString::number(HotKeyIDs::rawValue(id))},
                                                          {QStringLiteral("combo"), stored.menuHint()},
                                                          {QStringLiteral("why"), why}});
    return center.registerHotKey(id, stored, std::move(action), std::move(release));
}

QString notice(const QList<Move>& moves) {
    QStringList parts;
    for (const Move& move : moves)
        parts.append(tr_("App", "hotkey.notice.moved", "%1 已被桌面或其他程序占用，改用 %2")
                         .arg(move.from.displayString(), move.to.displayString()));
    return parts.join(QStringLiteral("; "));
}

} // namespace HotKeyFallback
