#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// When each key of a set of caches was last used, so the caches can be held
// to a bound by dropping the least recently used keys. Main thread only.
class KeyUse {
public:
    void touch(const QString& key);
    void forget(const QString& key) { m_stamps.remove(key); }
    void clear() { m_stamps.clear(); }
    qsizetype size() const { return m_stamps.size(); }

    // Removes and returns the least recently used keys beyond `limit`,
    // passing over those `keep` holds on to (they may leave more than
    // `limit` behind).
    QStringList evict(qsizetype limit, const std::function<bool(const QString&)>& keep);

private:
    QHash<QString, quint64> m_stamps;
    quint64 m_next = 0;
};
