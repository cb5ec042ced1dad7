#pragma once

#include <QFile>
#include <QStringList>

#include "Support/TempDir.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/TestMode.h"

// Lets the event log write for the lifetime of the object, into a
// temporary file, and reads back what it wrote.
class CapturedLog {
public:
    CapturedLog() {
        TestMode::setActive(false);
        Log::setLocation(m_dir.file(QStringLiteral("events.log")));
    }
    ~CapturedLog() {
        Log::drain(5);
        Log::setLocation(QString());
        TestMode::setActive(true);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Each line without its time stamp: "<event> key=value ...".
    QStringList events() const {
        Log::drain(5);
        QFile f(m_dir.file(QStringLiteral("events.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out.append(line.section(QLatin1Char(' '), 1));
        return out;
    }

private:
    TempDir m_dir;
};
