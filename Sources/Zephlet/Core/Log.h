#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "Foundation/Errors.h"

// The event log: one text file to which every notable step appends one line,
// "<ISO time> <event> key=value ..." with the fields sorted by key. Names,
// keys and values are escaped (escape()), so an event is always one line
// that parse() reads back whatever its values hold. The same
// call feeds the usage counters. The caller never waits for the disk: the
// line is built on the calling thread, once, into the bytes the file gets,
// and written on the log's own thread "zephlet.log" (LogWriter).
class Log {
public:
    using Fields = QMap<QString, QString>;

    static void event(const QString& name, const Fields& fields = {});

    // A short stable code for an error ("TranslationError.nothingToTranslate",
    // "NSURLErrorDomain#-1001").
    static QString error(const AnyError& error);
    static QString error(TranslationError e) { return error(AnyError(e)); }
    static QString error(const DomainError& e) { return error(AnyError(e)); }

    // Whole milliseconds from `start` (a monotonic clock reading) to now,
    // truncated toward zero.
    static QString ms(double since);
    // The same for a wall-clock start date.
    static QString ms(const QDateTime& since);
    // "true" or "false", the way every yes/no field is written.
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    // "events.log" under $XDG_STATE_HOME/zephlet; the folder is created on
    // first use, readable by the user alone (0700), as is the file (0600).
    static QString url();

    // Moves the file at `path` aside when it is larger than 5 MiB or was
    // created more than 7 days before `now`.
    static void rotateIfNeeded(const QString& path, const QDateTime& now);
    // The same for a path in the file system's encoding.
    static void rotateIfNeeded(const QByteArray& nativePath, const QDateTime& now);

    // Builds one line (without the line feed).
    static QString line(const QDateTime& time, const QString& name, const Fields& fields);

    // A name, key or value as written in a line: "%", space, "=", every
    // control character (C0, DEL, C1) and the Unicode line and paragraph
    // separators become "%" and two upper-case hex digits per UTF-8 byte;
    // everything else stays as it is.
    static QString escape(const QString& text);
    static QString unescape(const QString& text);

    // One line read back (without its line feed), or nothing when it is not
    // a line of the log.
    struct Entry {
        QDateTime time;
        QString name;
        Fields fields;
        bool operator==(const Entry&) const = default;
    };
    static std::optional<Entry> parse(const QString& line);

    // Waits up to `seconds` for queued lines to reach the file (exit path).
    static bool drain(double seconds);

    // Points the log at another file (tests); empty restores the default.
    static void setLocation(const QString& path);

    // Hands every event to `sink` as well, on the calling thread, even in
    // TestMode (tests that check what was logged); null removes it.
    using Sink = std::function<void(const QString& name, const Fields& fields)>;
    static void setSink(Sink sink);

    // Sees every event that is written to the file (not in TestMode), on the
    // calling thread; the usage statistics count events through it. Null
    // removes it.
    using Observer = void (*)(const QString& name, const Fields& fields, const QDateTime& at);
    static void setObserver(Observer observer);
};
