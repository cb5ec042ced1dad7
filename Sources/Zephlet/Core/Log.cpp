#include "Zephlet/Core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Platform.h"
#include "Zephlet/Core/LogWriter.h"
#include "Zephlet/Core/Paths.h"
#include "Zephlet/Core/TestMode.h"

namespace {

constexpr qint64 kMaxBytes = 5'242'880;
constexpr qint64 kMaxAgeSeconds = 604'800;

std::mutex gLocationMutex;
QString gOverride;
std::shared_ptr<const Log::Sink> gSink;
// Read without the lock by every event: whether a sink is set, and a count
// of the changes of location, so each thread takes the lock (and copies the
// path) only after a change.
std::atomic<bool> gHasSink{false};
std::atomic<std::uint64_t> gLocationChanges{0};
std::atomic<Log::Observer> gObserver{nullptr};

LogWriter& writer() {
    static LogWriter w;
    return w;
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

// yyyy-MM-ddTHH:mm:ss.zzzZ in UTC (24 bytes), without the cost of
// QDateTime::toString.
void writeTime(char* buf, qint64 msecs) {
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
}

// The most bytes one UTF-16 unit of `text` can take in a line: three
// UTF-8 bytes, each escaped as three characters.
constexpr qsizetype kMostBytesPerUnit = 9;

// Writes the UTF-8 bytes of `text` as written in a line (see Log::escape)
// at `out`, which has room for kMostBytesPerUnit a unit; returns the end.
// A lone surrogate becomes "?", as QString::toUtf8 makes it.
char* putEscaped(const QString& text, char* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80 && !needsEscape(c)) {
            *out++ = char(c);
            continue;
        }
        char32_t u = c;
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            u = QChar::surrogateToUcs4(c, *p++);
        else if (QChar::isSurrogate(c))
            u = '?';
        unsigned char bytes[4];
        int count;
        if (u < 0x80) {
            bytes[0] = static_cast<unsigned char>(u);
            count = 1;
        } else if (u < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            count = 2;
        } else if (u < 0x10000) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            count = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (u >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            count = 4;
        }
        const bool escaped = !QChar::isSurrogate(c) && needsEscape(c);
        for (int i = 0; i < count; ++i) {
            if (escaped) {
                *out++ = '%';
                *out++ = kHex[bytes[i] >> 4];
                *out++ = kHex[bytes[i] & 0xF];
            } else {
                *out++ = char(bytes[i]);
            }
        }
    }
    return out;
}

// The whole line in its final bytes, line feed included, written in one
// pass into this thread's scratch space (room for the longest line these
// texts could make): valid until this thread's next line.
// What a thread keeps between its lines. A line logged from a destructor
// that runs after this thread's own has ended (a static object's at exit)
// gets a fresh copy for that line instead of the destroyed one: the flag
// that says so needs no destructor, so it is still readable then.
struct ThreadLines {
    std::vector<char> scratch;
    std::uint64_t seenChanges = ~std::uint64_t(0);
    QString path;
    ~ThreadLines();
};
thread_local bool tLinesEnded = false;
ThreadLines::~ThreadLines() { tLinesEnded = true; }

template <typename Use> auto withThreadLines(Use&& use) {
    if (tLinesEnded) {
        ThreadLines once;
        auto result = use(once);
        tLinesEnded = true; // `once` ended: this thread's copy is still gone
        return result;
    }
    thread_local ThreadLines lines;
    return use(lines);
}

std::string_view lineBytes(std::vector<char>& scratch, qint64 msecs, const QString& name,
                           const Log::Fields& fields) {
    qsizetype most = 24 + 1 + kMostBytesPerUnit * name.size() + 1;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        most += 2 + kMostBytesPerUnit * (it.key().size() + it.value().size());
    if (qsizetype(scratch.size()) < most) scratch.resize(std::size_t(most));
    char* const start = scratch.data();
    char* out = start;
    writeTime(out, msecs);
    out += 24;
    *out++ = ' ';
    out = putEscaped(name, out);
    // QMap iterates in ascending key order (UTF-16 code unit comparison).
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        *out++ = ' ';
        out = putEscaped(it.key(), out);
        *out++ = '=';
        out = putEscaped(it.value(), out);
    }
    *out++ = '\n';
    return {start, std::size_t(out - start)};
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
    gLocationChanges.fetch_add(1, std::memory_order_release);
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
    return withThreadLines([&](ThreadLines& lines) {
        const std::string_view bytes = lineBytes(lines.scratch, time.toMSecsSinceEpoch(), name, fields);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()) - 1);
    });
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
    gSink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    gHasSink.store(gSink != nullptr, std::memory_order_release);
}

void Log::event(const QString& name, const Fields& fields) {
    if (gHasSink.load(std::memory_order_acquire)) {
        std::shared_ptr<const Sink> sink;
        {
            std::lock_guard lock(gLocationMutex);
            sink = gSink;
        }
        if (sink) (*sink)(name, fields);
    }
    if (TestMode::isActive()) return;
    withThreadLines([&](ThreadLines& lines) {
        // Where this thread's lines go, worked out again after a change.
        if (gLocationChanges.load(std::memory_order_acquire) != lines.seenChanges) {
            std::lock_guard lock(gLocationMutex);
            lines.seenChanges = gLocationChanges.load(std::memory_order_relaxed);
            lines.path = gOverride.isEmpty() ? defaultLocation() : gOverride;
        }
        const QDateTime now = Platform::clock().now();
        if (const Observer observer = gObserver.load()) observer(name, fields, now);
        const std::string_view bytes = lineBytes(lines.scratch, now.toMSecsSinceEpoch(), name, fields);
        writer().push(bytes.data(), bytes.size(), lines.path);
        return 0;
    });
}

void Log::rotateIfNeeded(const QString& path, const QDateTime& now) { rotateIfNeeded(QFile::encodeName(path), now); }

namespace {

bool rotationDue(const struct statx& st, const QDateTime& now) {
    bool rotate = (st.stx_mask & STATX_SIZE) && qint64(st.stx_size) > kMaxBytes;
    // Where the file system keeps no creation date, only size rotates.
    if (!rotate && (st.stx_mask & STATX_BTIME)) {
        const qint64 created = qint64(st.stx_btime.tv_sec) * 1000 + st.stx_btime.tv_nsec / 1'000'000;
        // Compared in milliseconds: a whole-second difference would keep a
        // file that is a fraction of a second past seven days.
        rotate = now.toMSecsSinceEpoch() - created > kMaxAgeSeconds * 1000;
    }
    return rotate;
}

// The same folder, the name without its extension, then ".1.log"; an older
// predecessor is replaced.
void moveAside(const QByteArray& native) {
    QByteArray rotated = native;
    const qsizetype slash = rotated.lastIndexOf('/');
    const qsizetype dot = rotated.lastIndexOf('.');
    if (dot > slash) rotated.truncate(dot);
    rotated.append(".1.log");
    ::unlink(rotated.constData());
    ::rename(native.constData(), rotated.constData());
}

} // namespace

bool LogWriter::rotateIfNeeded(int fd, const QByteArray& native, const QDateTime& now) {
    // The one attribute read of a write: size, creation date, mode and
    // owner together, from the open file.
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_BTIME | STATX_MODE | STATX_UID, &st) != 0) return false;
    if (rotationDue(st, now)) {
        moveAside(native);
        return true;
    }
    // A file others could read (left by an earlier version, or opened up
    // since) is closed to them.
    if ((st.stx_mask & STATX_MODE) && (st.stx_mode & 077) && (st.stx_mask & STATX_UID) && st.stx_uid == ::getuid())
        (void)::fchmod(fd, 0600);
    return false;
}

void Log::rotateIfNeeded(const QByteArray& native, const QDateTime& now) {
    struct statx st {};
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_SIZE | STATX_BTIME, &st) != 0) return;
    if (rotationDue(st, now)) moveAside(native);
}

bool Log::drain(double seconds) { return writer().drain(seconds); }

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
