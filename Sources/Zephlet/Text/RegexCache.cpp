#include "Zephlet/Text/RegexCache.h"

#include <QHash>

#include <mutex>

namespace RegexCache {

namespace {
struct Key {
    QString pattern;
    int options;
    bool operator==(const Key&) const = default;
};
size_t qHash(const Key& key, size_t seed = 0) { return ::qHash(key.pattern, seed) ^ size_t(key.options); }

std::mutex gMutex;
QHash<Key, QRegularExpression>& cache() {
    static QHash<Key, QRegularExpression> c;
    return c;
}
} // namespace

QRegularExpression get(const QString& pattern, QRegularExpression::PatternOptions options) {
    options |= QRegularExpression::UseUnicodePropertiesOption;
    const Key key{pattern, int(options)};
    {
        std::lock_guard lock(gMutex);
        auto it = cache().constFind(key);
        if (it != cache().constEnd()) return *it;
    }
    QRegularExpression re(pattern, options);
    re.optimize();
    std::lock_guard lock(gMutex);
    auto it = cache().constFind(key);
    if (it != cache().constEnd()) return *it;
    cache().insert(key, re);
    return re;
}

qsizetype size() {
    std::lock_guard lock(gMutex);
    return cache().size();
}

} // namespace RegexCache
