#pragma once

#include <QFile>
#include <QStringList>

#include "Support/TempDir.h"
#include "Zephlet/Log.h"
#include "Zephlet/TestMode.h"

// Lets the event log write, into a temporary file, for the life of the
// object; lines() gives what was written.
class LogCapture {
public:
    LogCapture() {
        TestMode::setActive(false);
        Log::setLocation(m_dir.file(QStringLiteral("events.log")));
    }
    ~LogCapture() {
        Log::drain(5);
        Log::setLocation(QString());
        TestMode::setActive(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, without the time stamp.
    QStringList lines() const {
        Log::drain(5);
        QFile file(m_dir.file(QStringLiteral("events.log")));
        QStringList out;
        if (!file.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty()) out.append(QString::fromUtf8(line).section(QLatin1Char(' '), 1));
        return out;
    }
    // The lines of one event ("name k=v ...").
    QStringList events(const QString& name) const {
        QStringList out;
        for (const QString& line : lines())
            if (line == name || line.startsWith(name + QLatin1Char(' '))) out.append(line);
        return out;
    }

private:
    TempDir m_dir;
};
