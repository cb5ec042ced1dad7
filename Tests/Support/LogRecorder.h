#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "Zephlet/Core/Log.h"

// Records every Log::event while it lives (the log file stays untouched).
class LogRecorder {
public:
    struct Entry {
        QString name;
        Log::Fields fields;
    };
    LogRecorder() {
        Log::setSink([this](const QString& name, const Log::Fields& fields) { entries.append({name, fields}); });
    }
    ~LogRecorder() { Log::setSink(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    QStringList names() const {
        QStringList out;
        for (const Entry& e : entries)
            out.append(e.name);
        return out;
    }
    int count(const QString& name) const { return int(names().count(name)); }
    // The fields of the last event of that name (empty when none).
    Log::Fields last(const QString& name) const {
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            if (it->name == name) return it->fields;
        return {};
    }

    QList<Entry> entries;
};
