#include "Zephlet/Core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/SerialQueue.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Paths.h"
#include "Zephlet/Core/TestMode.h"

namespace {

constexpr qint64 kMaxBytes = 5'242'880;
constexpr qint64 kMaxAgeSeconds = 604'800;

std::mutex gLocationMutex;
QString gOverride;
Log::Sink gSink;
std::atomic<Log::Observer> gObserver{nullptr};

SerialQueue& queue() {
    static SerialQueue q(QStringLiteral("zephlet.log"));
    return q;
}

// Makes the folder that holds the log (and any missing parents) and keeps
// it to the user alone: the log records what the user does. A failure only
// means lines are dropped.
void makePrivateFolder(const QString& dir) {
    if (dir.isEmpty()) return;
    QDir().mkpath(QFileInfo(dir).absolutePath());
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return;
    // A folder made earlier, or by an older version, may be open to others.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
}

QString defaultLocation() {
    static const QString path = [] {
        const QString dir = Paths::stateDir();
        makePrivateFolder(dir);
        return dir + QStringLiteral("/events.log");
    }();
    return path;
}

// Bidi controls are escaped too: raw, they reorder what a reader of the
// log sees (a field can look like another).
bool needsEscape(char16_t c) {
    return c == u'%' || c == u' ' || c == u'=' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// yyyy-MM-ddTHH:mm:ss.zzzZ in UTC, without the cost of QDateTime::toString.
void appendTime(QString& out, qint64 msecs) {
    const qint64 days = msecs >= 0 ? msecs / 86'400'000 : (msecs - 86'399'999) / 86'400'000;
    qint64 rest = msecs - days * 86'400'000;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    qint64 y = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 d = doy - (153 * mp + 2) / 5 + 1;
    const qint64 m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    const qint64 hour = rest / 3'600'000;
    rest %= 3'600'000;
    const qint64 minute = rest / 60'000;
    rest %= 60'000;
    const qint64 second = rest / 1000;
    const qint64 milli = rest % 1000;

    char buf[32];
    auto put = [&](int pos, qint64 v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            buf[pos + i] = char('0' + v % 10);
            v /= 10;
        }
    };
    put(0, y, 4);
    buf[4] = '-';
    put(5, m, 2);
    buf[7] = '-';
    put(8, d, 2);
    buf[10] = 'T';
    put(11, hour, 2);
    buf[13] = ':';
    put(14, minute, 2);
    buf[16] = ':';
    put(17, second, 2);
    buf[19] = '.';
    put(20, milli, 3);
    buf[23] = 'Z';
    out.append(QLatin1StringView(buf, 24));
}

void writeLine(const QString& path, const QByteArray& bytes) {
    Log::rotateIfNeeded(path, Platform::clock().now());
    const QByteArray native = QFile::encodeName(path);
    // A new file (the first line, or the first after a rotation) is the
    // user's alone.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return; // dropped
    // An older file others could read is closed to them.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) && st.st_uid == ::getuid()) (void)::fchmod(fd, 0600);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
}

} // namespace

QString Log::url() {
    std::lock_guard lock(gLocationMutex);
    return gOverride.isEmpty() ? defaultLocation() : gOverride;
}

void Log::setLocation(const QString& path) {
    if (!path.isEmpty()) makePrivateFolder(QFileInfo(path).absolutePath());
    std::lock_guard lock(gLocationMutex);
    gOverride = path;
}

QString Log::escape(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(text[first].unicode()))
        ++first;
    if (first == text.size()) return text;
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out = text.left(first);
    out.reserve(text.size() + 16);
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!needsEscape(c.unicode())) {
            out.append(c);
            continue;
        }
        for (const char byte : QString(c).toUtf8()) {
            const auto b = static_cast<unsigned char>(byte);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 0xF]));
        }
    }
    return out;
}

QString Log::unescape(const QString& text) {
    if (!text.contains(QLatin1Char('%'))) return text;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QString Log::line(const QDateTime& time, const QString& name, const Fields& fields) {
    QString out;
    qsizetype size = 25 + name.size();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        size += it.key().size() + it.value().size() + 2;
    out.reserve(size);
    appendTime(out, time.toMSecsSinceEpoch());
    out.append(QLatin1Char(' '));
    out.append(escape(name));
    // QMap iterates in ascending key order (UTF-16 code unit comparison).
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        out.append(QLatin1Char(' '));
        out.append(escape(it.key()));
        out.append(QLatin1Char('='));
        out.append(escape(it.value()));
    }
    return out;
}

std::optional<Log::Entry> Log::parse(const QString& line) {
    const QStringList pieces = line.split(QLatin1Char(' '));
    if (pieces.size() < 2 || pieces[1].isEmpty()) return std::nullopt;
    Entry entry;
    entry.time = QDateTime::fromString(pieces[0], Qt::ISODateWithMs);
    if (!entry.time.isValid()) return std::nullopt;
    entry.name = unescape(pieces[1]);
    for (qsizetype i = 2; i < pieces.size(); ++i) {
        const qsizetype equals = pieces[i].indexOf(QLatin1Char('='));
        if (equals < 0) return std::nullopt;
        entry.fields.insert(unescape(pieces[i].left(equals)), unescape(pieces[i].mid(equals + 1)));
    }
    return entry;
}

void Log::setObserver(Observer observer) { gObserver.store(observer); }

void Log::setSink(Sink sink) {
    std::lock_guard lock(gLocationMutex);
    gSink = std::move(sink);
}

void Log::event(const QString& name, const Fields& fields) {
    {
        Sink sink;
        {
            std::lock_guard lock(gLocationMutex);
            sink = gSink;
        }
        if (sink) sink(name, fields);
    }
    if (TestMode::isActive()) return;
    if (const Observer observer = gObserver.load()) observer(name, fields, Platform::clock().now());
    QByteArray bytes = line(Platform::clock().now(), name, fields).toUtf8();
    bytes.append('\n');
    QString path = url();
    queue().async([path = std::move(path), bytes = std::move(bytes)] { writeLine(path, bytes); });
}

void Log::rotateIfNeeded(const QString& path, const QDateTime& now) {
    const QFileInfo info(path);
    if (!info.exists()) return;
    bool rotate = info.size() > kMaxBytes;
    if (!rotate) {
        // Where the file system keeps no creation date, only size rotates.
        const QDateTime created = info.birthTime();
        // Compared in milliseconds: a whole-second difference would keep a
        // file that is a fraction of a second past seven days.
        if (created.isValid()) rotate = created.msecsTo(now) > kMaxAgeSeconds * 1000;
    }
    if (!rotate) return;
    const QString rotated = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".1.log");
    QFile::remove(rotated);
    QFile::rename(path, rotated);
}

bool Log::drain(double seconds) { return queue().drain(seconds); }

QString Log::error(const AnyError& error) {
    if (const auto* t = std::get_if<TranslationError>(&error)) {
        switch (*t) {
        case TranslationError::unsupportedSourceLanguage:
            return QStringLiteral("TranslationError.unsupportedSourceLanguage");
        case TranslationError::unsupportedTargetLanguage:
            return QStringLiteral("TranslationError.unsupportedTargetLanguage");
        case TranslationError::unsupportedLanguagePairing:
            return QStringLiteral("TranslationError.unsupportedLanguagePairing");
        case TranslationError::unableToIdentifyLanguage:
            return QStringLiteral("TranslationError.unableToIdentifyLanguage");
        case TranslationError::nothingToTranslate: return QStringLiteral("TranslationError.nothingToTranslate");
        case TranslationError::internalError: return QStringLiteral("TranslationError.internalError");
        case TranslationError::notInstalled: return QStringLiteral("TranslationError.notInstalled");
        case TranslationError::alreadyCancelled: return QStringLiteral("TranslationError.alreadyCancelled");
        case TranslationError::other: break;
        }
        return QStringLiteral("TranslationError.other");
    }
    const auto& d = std::get<DomainError>(error);
    return d.domain + QLatin1Char('#') + QString::number(d.code);
}

QString Log::ms(double since) {
    const double elapsed = Platform::clock().monotonic() - since;
    // Round away binary noise below a nanosecond before truncating, so that
    // 2.0 s computed as 1.99999999 still reads 2000.
    const double millis = std::round(elapsed * 1e6) / 1e3;
    return QString::number(static_cast<qint64>(std::trunc(millis)));
}

QString Log::ms(const QDateTime& since) {
    const qint64 elapsedMs = since.msecsTo(Platform::clock().now());
    return QString::number(elapsedMs);
}
