#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "Foundation/Clock.h"
#include "Zephlet/Core/Log.h"

// Records every Log::event while it lives (the log file stays untouched).
class LogRecorder {
public:
    struct Entry {
        QString name;
        Log::Fields fields;
        // The clock's monotonic seconds when it was logged.
        double at = 0;
    };
    LogRecorder() {
        Log::setSink([this](const QString& name, const Log::Fields& fields) {
            entries.append({name, fields, Platform::clock().monotonic()});
        });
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
    // When the last event of that name was logged (nothing when none).
    std::optional<double> lastAt(const QString& name) const {
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            if (it->name == name) return it->at;
        return std::nullopt;
    }

    QList<Entry> entries;
};
