#pragma once

#include <QHash>
#include <QList>
#include <QString>

// A small cache that forgets the entry inserted first once it is full. A hit
// does not refresh an entry: translations are cheap to repeat but not to
// track, and the oldest text is the least likely to be typed again.
template <typename V>
class FifoCache {
public:
    explicit FifoCache(qsizetype limit) : m_limit(limit) {}

    const V* find(const QString& key) const {
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? nullptr : &*it;
    }
    bool contains(const QString& key) const { return m_values.contains(key); }

    // Stores the value; when the cache already held `limit` keys, the first
    // inserted goes. Storing a key again replaces its value in place.
    void insert(const QString& key, V value) {
        if (m_values.contains(key)) {
            m_values.insert(key, std::move(value));
            return;
        }
        if (m_order.size() >= m_limit && !m_order.isEmpty()) m_values.remove(m_order.takeFirst());
        m_values.insert(key, std::move(value));
        m_order.append(key);
    }

    qsizetype size() const { return m_values.size(); }
    qsizetype limit() const { return m_limit; }
    const QList<QString>& order() const { return m_order; }

private:
    qsizetype m_limit;
    QHash<QString, V> m_values;
    QList<QString> m_order;
};
