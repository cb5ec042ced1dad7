/*
 * Stamps each key from a rising counter when it is touched, then sorts by stamp to drop the oldest
 * keys first.
 */
#include "Zephlet/Watch/KeyUse.h"

#include <algorithm>
#include <utility>

void KeyUse::touch(const QString& key) { m_stamps.insert(key, ++m_next); }

QStringList KeyUse::evict(qsizetype limit, const std::function<bool(const QString&)>& keep) {
    if (m_stamps.size() <= limit) return {};
    QList<std::pair<quint64, QString>> byAge;
    byAge.reserve(m_stamps.size());
    for (auto it = m_stamps.cbegin(); it != m_stamps.cend(); ++it)
        byAge.append({it.value(), it.key()});
    std::sort(byAge.begin(), byAge.end());
    QStringList out;
    for (const auto& [stamp, key] : std::as_const(byAge)) {
        if (m_stamps.size() <= limit) break;
        // A kept key still counts towards the size: with limit 1 and three keys, keeping the
        // oldest removes both newer ones.
        if (keep && keep(key)) continue;
        m_stamps.remove(key);
        out.append(key);
    }
    return out;
}
