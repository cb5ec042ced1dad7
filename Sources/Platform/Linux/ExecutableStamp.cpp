#include "Platform/Linux/ExecutableStamp.h"

#include <QByteArray>

#include <sys/stat.h>

namespace Platform::Linux {

std::optional<QString> executableStamp(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    // The path is made of the number alone: nothing from outside reaches
    // it but an integer, and nothing is run.
    const QByteArray path = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + QByteArrayLiteral("/exe");
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return QStringLiteral("%1-%2.%3")
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'));
}

} // namespace Platform::Linux
