#include "Zephlet/Core/Defaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/SerialQueue.h"
#include "Platform/FileWrite.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Paths.h"

namespace {
// Binary values are stored as {"$data": "<base64>"} so the file stays JSON.
const QString kDataKey = QStringLiteral("$data");

std::mutex gStandardMutex;
std::unique_ptr<Defaults> gStandard;
quint64 gStandardGeneration = 0;

// The store may be made while the standard store is being made (and the
// log's observers read it), so events of loading wait for the main loop.
void logSoon(const QString& name, const Log::Fields& fields) {
    Platform::scheduler().post([name, fields] { Log::event(name, fields); });
}

QString posixError(int code) { return Log::error(DomainError{QStringLiteral("NSPOSIXErrorDomain"), code, {}}); }
} // namespace

Defaults::Defaults() = default;

Defaults::Defaults(QString path) : m_path(std::move(path)) { load(); }

Defaults::~Defaults() {
    *m_alive = false;
    // The write under way ends first; what it did not take is written below.
    m_writer.reset();
    // Possibly at the very end of the process: nothing is logged any more.
    flush(false);
}

Defaults& Defaults::standard() { return standardWithGeneration().first; }

std::pair<Defaults&, quint64> Defaults::standardWithGeneration() {
    std::lock_guard lock(gStandardMutex);
    if (!gStandard) gStandard = std::make_unique<Defaults>(Paths::configDir() + QStringLiteral("/settings.json"));
    return {*gStandard, gStandardGeneration};
}

std::unique_ptr<Defaults> Defaults::setStandard(std::unique_ptr<Defaults> store) {
    std::lock_guard lock(gStandardMutex);
    std::swap(gStandard, store);
    ++gStandardGeneration;
    return store;
}

namespace {

// Temporary files of writes a kill cut short ("<name>.tmp-<pid>-<random>",
// Platform::replaceFile) hold settings, the glossary among them: those of
// processes that are gone are removed. A live writer's is left alone.
void sweepTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".tmp-");
    const QDir dir = info.absoluteDir();
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
            (::kill(pid_t(pid), 0) == 0 || errno != ESRCH))
            continue;
        QFile::remove(dir.filePath(name));
    }
}

// A settings file others could read (an older version made it so) is
// closed to them; a link is left as its owner made it.
void closeToOthers(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return;
    if (st.st_mode & 077) (void)::chmod(native.constData(), st.st_mode & 0700);
}

} // namespace

void Defaults::load() {
    if (m_path.isEmpty()) return;
    sweepTemporaries(m_path);
    closeToOthers(m_path);
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 && errno == ENOENT) return;
    // A file that cannot be opened (another owner, no read permission)
    // is treated like a damaged one: starting empty and writing would
    // silently replace it.
    QString why = QStringLiteral("unreadable");
    // Only a regular file holds settings. Anything else at the path (a
    // named pipe, a device, a folder) is set aside like a damaged file, and
    // never opened in a way that waits: a pipe with no writer would hold
    // the start for good, before a quit request can be taken.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) why = QStringLiteral("not_a_file");
    QFile file;
    if (fd >= 0 && why != QStringLiteral("not_a_file") &&
        file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QByteArray bytes = file.readAll();
        const bool complete = file.error() == QFileDevice::NoError;
        file.close();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (complete && error.error == QJsonParseError::NoError && doc.isObject()) {
            m_values = doc.object();
            return;
        }
        if (complete) why = QStringLiteral("damaged");
    } else if (fd >= 0) {
        ::close(fd);
    }
    // Keep the damaged file for the user, byte for byte; start empty.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFile::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // A plain rename: never a copy that could leave two files or half a one.
    const bool moved = std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0;
    const int renameError = errno;
    if (moved) {
        m_setAside = aside;
        logSoon(QStringLiteral("settings_set_aside"),
                {{QStringLiteral("why"), why}, {QStringLiteral("file"), QFileInfo(aside).fileName()}});
        noteTrouble(Trouble::reset);
        return;
    }
    // It cannot even be moved: left alone, and never written over.
    m_keepOffFile = true;
    logSoon(QStringLiteral("settings_left_alone"),
            {{QStringLiteral("why"), why}, {QStringLiteral("error"), posixError(renameError)}});
    noteTrouble(Trouble::cannotSave);
}

void Defaults::onTrouble(std::function<void(Trouble)> handler) {
    QList<Trouble> untold;
    {
        std::lock_guard lock(m_mutex);
        m_troubleHandler = std::move(handler);
        if (m_troubleHandler) untold.swap(m_troubleUntold);
    }
    for (Trouble t : untold) {
        std::weak_ptr<bool> alive = m_alive;
        Platform::scheduler().post([this, alive, t] {
            if (auto a = alive.lock(); a && *a) tellTrouble(t);
        });
    }
}

void Defaults::noteTrouble(Trouble trouble) {
    {
        std::lock_guard lock(m_mutex);
        if (m_troubleSeen.contains(trouble)) return;
        m_troubleSeen.append(trouble);
        if (!m_troubleHandler) {
            m_troubleUntold.append(trouble);
            return;
        }
    }
    std::weak_ptr<bool> alive = m_alive;
    Platform::scheduler().post([this, alive, trouble] {
        if (auto a = alive.lock(); a && *a) tellTrouble(trouble);
    });
}

void Defaults::tellTrouble(Trouble trouble) {
    std::function<void(Trouble)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_troubleHandler;
        if (!handler) {
            m_troubleUntold.append(trouble);
            return;
        }
    }
    handler(trouble);
}

bool Defaults::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

std::optional<QJsonValue> Defaults::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return it.value();
}

std::optional<bool> Defaults::boolValue(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isBool()) return std::nullopt;
    return v->toBool();
}

std::optional<qint64> Defaults::integer(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isDouble()) return std::nullopt;
    const double d = v->toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> Defaults::doubleValue(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isDouble()) return std::nullopt;
    return v->toDouble();
}

std::optional<QString> Defaults::string(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->toString();
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isObject()) return std::nullopt;
    const QJsonObject o = v->toObject();
    if (o.size() != 1 || !o.value(kDataKey).isString()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(o.value(kDataKey).toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::optional<QJsonArray> Defaults::array(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isArray()) return std::nullopt;
    return v->toArray();
}

std::optional<QJsonObject> Defaults::dictionary(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isObject()) return std::nullopt;
    return v->toObject();
}

std::optional<QStringList> Defaults::stringList(const QString& key) const {
    auto a = array(key);
    if (!a) return std::nullopt;
    QStringList list;
    for (const QJsonValue& e : *a) {
        if (!e.isString()) return std::nullopt;
        list.append(e.toString());
    }
    return list;
}

void Defaults::set(const QString& key, const QJsonValue& value) {
    {
        std::lock_guard lock(m_mutex);
        if (value.isUndefined() || value.isNull())
            m_values.remove(key);
        else
            m_values.insert(key, value);
    }
    markDirty();
}

void Defaults::setData(const QString& key, const QByteArray& v) {
    set(key, QJsonObject{{kDataKey, QString::fromLatin1(v.toBase64())}});
}

void Defaults::setStringList(const QString& key, const QStringList& v) { set(key, QJsonArray::fromStringList(v)); }

void Defaults::remove(const QString& key) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_values.contains(key)) return;
        m_values.remove(key);
    }
    markDirty();
}

QJsonObject Defaults::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_values;
}

void Defaults::markDirty() {
    if (m_path.isEmpty()) return;
    {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
        if (m_flushRequested) return;
        m_flushRequested = true;
    }
    std::weak_ptr<bool> alive = m_alive;
    Platform::scheduler().post([this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        bool background = false;
        {
            std::lock_guard lock(m_mutex);
            // A write since the change took it (or failed and keeps it
            // for the next change).
            if (!m_flushRequested) return;
            background = m_backgroundWrites > 0;
        }
        // Behind a background write the main loop would wait for it: the
        // writer takes this one too.
        if (background)
            flushInBackground();
        else
            flush();
    });
}

bool Defaults::flush() { return flush(true); }

bool Defaults::flush(bool report) {
    std::optional<Platform::FileWriteFailure> failure;
    const bool written = writePending(failure);
    if (failure && report) reportWriteFailure(*failure);
    return written;
}

void Defaults::flushInBackground(std::function<void(bool written)> done) {
    if (m_path.isEmpty()) {
        if (done) done(true);
        return;
    }
    SerialQueue* writer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_writer) m_writer = std::make_unique<SerialQueue>(QStringLiteral("settings-write"));
        writer = m_writer.get();
        ++m_backgroundWrites;
    }
    std::weak_ptr<bool> alive = m_alive;
    writer->async([this, alive, done = std::move(done)] {
        std::optional<Platform::FileWriteFailure> failure;
        const bool written = writePending(failure);
        {
            std::lock_guard lock(m_mutex);
            --m_backgroundWrites;
        }
        // Told on the main thread, in the order the writes were made.
        Platform::scheduler().post([this, alive, done, failure, written] {
            if (auto a = alive.lock(); !a || !*a) return;
            if (failure) reportWriteFailure(*failure);
            if (done) done(written);
        });
    });
}

void Defaults::waitForWrites() {
    SerialQueue* writer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        writer = m_writer.get();
    }
    if (writer) writer->drain(60);
}

bool Defaults::writePending(std::optional<Platform::FileWriteFailure>& failure) {
    // One writer at a time, and the snapshot taken under the same lock,
    // so an older snapshot never lands after a newer one.
    std::lock_guard writeLock(m_writeMutex);
    QJsonObject object;
    {
        std::lock_guard lock(m_mutex);
        m_flushRequested = false;
        if (!m_dirty || m_path.isEmpty()) return true;
        // Told at load already; the changes stay in memory.
        if (m_keepOffFile) return false;
        m_dirty = false;
        object = m_values;
    }
    failure = writeSnapshot(object);
    if (!failure) return true;
    // The old file is untouched; the next change tries again.
    std::lock_guard lock(m_mutex);
    m_dirty = true;
    return false;
}

void Defaults::reportWriteFailure(const Platform::FileWriteFailure& failure) {
    Log::event(QStringLiteral("settings_write_error"),
               {{QStringLiteral("error"), posixError(failure.code)}, {QStringLiteral("step"), failure.step}});
    noteTrouble(Trouble::cannotSave);
}

std::optional<Platform::FileWriteFailure> Defaults::writeSnapshot(const QJsonObject& object) {
    // The settings hold the user's glossary and more: for the user alone.
    auto failure = Platform::replaceFile(m_path, QJsonDocument(object).toJson(QJsonDocument::Indented), 0600);
    if (!failure) ++m_writes;
    return failure;
}
