#pragma once

#include <QHash>

#include <mutex>

// A thread-safe cache of computed values that stops growing at `limit`
// entries (later keys are computed every time). For lookups whose keys are
// few in practice (language identifiers) but whose computation is dear.
template <typename Key, typename Value>
class BoundedMemo {
public:
    explicit BoundedMemo(qsizetype limit) : m_limit(limit) {}

    template <typename Compute>
    Value get(const Key& key, Compute compute) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_values.constFind(key);
            if (it != m_values.constEnd()) return *it;
        }
        Value value = compute(key);
        std::lock_guard lock(m_mutex);
        if (m_values.size() < m_limit) m_values.insert(key, value);
        return value;
    }

private:
    std::mutex m_mutex;
    QHash<Key, Value> m_values;
    qsizetype m_limit;
};
