#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/FileWrite.h"

class SerialQueue;

// A typed key-value store in the manner of user defaults. Reads are typed
// and defensive: a missing key, or a value of another type, gives nothing,
// and callers fall back to their own defaults.
//
// A file-backed store keeps one JSON object in a file, written atomically
// (write, then rename). Writes are coalesced: the first change after a
// write asks the main loop for a flush, so a burst of changes within one
// turn costs one file write. flush() writes at once (used at exit). A file
// that cannot be read as a JSON object is moved aside and the store starts
// empty, so the user's data is never silently overwritten; when it cannot
// be moved, it is left alone and nothing is written over it. A write that
// fails (a full disk) leaves the old file as it was; the changes stay in
// memory and the next change tries again. Each of these is logged, and
// reported once through onTrouble() so the user can be told.
//
// Safe to use from any thread.
class Defaults {
public:
    // An in-memory store (tests).
    Defaults();
    // A store persisted at `path`.
    explicit Defaults(QString path);
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The program's store at $XDG_CONFIG_HOME/zephlet/settings.json, or the
    // one installed by setStandard().
    static Defaults& standard();
    // Replaces the standard store (tests); returns the previous one.
    static std::unique_ptr<Defaults> setStandard(std::unique_ptr<Defaults> store);
    // The standard store with the number of times it was replaced, so what
    // is made over it can tell when it must be made again.
    static std::pair<Defaults&, quint64> standardWithGeneration();

    bool contains(const QString& key) const;
    std::optional<QJsonValue> value(const QString& key) const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const; // integral numbers only
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QJsonArray> array(const QString& key) const;
    std::optional<QJsonObject> dictionary(const QString& key) const;
    // An array whose every element is a string; otherwise nothing.
    std::optional<QStringList> stringList(const QString& key) const;

    void set(const QString& key, const QJsonValue& value);
    void setBool(const QString& key, bool v) { set(key, QJsonValue(v)); }
    void setInteger(const QString& key, qint64 v) { set(key, QJsonValue(v)); }
    void setDouble(const QString& key, double v) { set(key, QJsonValue(v)); }
    void setString(const QString& key, const QString& v) { set(key, QJsonValue(v)); }
    void setData(const QString& key, const QByteArray& v);
    void setStringList(const QString& key, const QStringList& v);
    void remove(const QString& key);

    QJsonObject snapshot() const;

    // Writes pending changes now. Returns false when the file could not be
    // written. A write started by flushInBackground() finishes first.
    bool flush();
    // Writes pending changes on the store's own writer thread, so a large
    // store does not hold the caller (the settings window) while it is
    // encoded and made durable. Writes keep their order and each takes the
    // latest content, so a burst costs at most one write behind the one
    // under way. `done` hears on the main thread whether the changes
    // reached the file (a failure is also logged and told like flush()'s).
    // flush() and the store's end wait for a write under way and write what
    // is left, so nothing is lost at exit.
    void flushInBackground(std::function<void(bool written)> done = {});
    // Waits until the writes flushInBackground() queued have ended (tests).
    void waitForWrites();
    QString path() const { return m_path; }
    // Where a damaged file was moved at load, or empty.
    QString setAsidePath() const { return m_setAside; }
    // How many times the file was written (diagnostics and tests).
    int writeCount() const { return m_writes.load(); }

    // What the user should hear about the file: the settings were reset (a
    // damaged or unreadable file was moved aside, or left alone), or
    // changes cannot be saved.
    enum class Trouble { reset, cannotSave };
    // `handler` hears of each kind of trouble once, on the main thread, the
    // first time it occurs; trouble met before it was set (while loading)
    // is handed over as soon as it is. Null removes it.
    void onTrouble(std::function<void(Trouble)> handler);

private:
    void load();
    void markDirty();
    bool flush(bool report);
    // Writes what is pending, one writer at a time. False when it could not
    // be written; `failure` says why when a write was tried.
    bool writePending(std::optional<Platform::FileWriteFailure>& failure);
    void reportWriteFailure(const Platform::FileWriteFailure& failure);
    std::optional<Platform::FileWriteFailure> writeSnapshot(const QJsonObject& object);
    // Notes trouble for the handler, once per kind. Not under m_mutex.
    void noteTrouble(Trouble trouble);
    void tellTrouble(Trouble trouble);

    QString m_path;
    QString m_setAside;
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex;
    QJsonObject m_values;
    bool m_dirty = false;
    bool m_flushRequested = false;
    // The file could be neither read nor moved aside: nothing is written
    // over it.
    bool m_keepOffFile = false;
    std::function<void(Trouble)> m_troubleHandler;
    QList<Trouble> m_troubleSeen;
    QList<Trouble> m_troubleUntold;
    std::atomic<int> m_writes{0};
    // Made at the first background write; the writes it has not ended.
    std::unique_ptr<SerialQueue> m_writer;
    int m_backgroundWrites = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
