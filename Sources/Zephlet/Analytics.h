#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

// Opt-in daily usage counters, fed by every Log::event call.
class Analytics {
public:
    static Analytics& shared();
    // Counts one event; returns at once.
    void note(const QString& name, const QMap<QString, QString>& fields, const QDateTime& at);
};
