/*
 * Provides one shared instance, built on first use; note() keeps nothing.
 */
#include "Zephlet/Analytics.h"

Analytics& Analytics::shared() {
    static Analytics instance;
    return instance;
}

void Analytics::note(const QString&, const QMap<QString, QString>&, const QDateTime&) {}
