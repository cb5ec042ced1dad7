#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace Platform {

// Why a file could not be replaced: the step that failed ("folder",
// "create", "write", "flush", "close", "rename") and the system's error
// number.
struct FileWriteFailure {
    QString step;
    int code = 0;
    QString message() const; // for people: the step and the system's text
};

// Replaces the file at `path` with `bytes`, or leaves it exactly as it was.
//
// The bytes go to a new file beside it; every write, the flush to the disk
// and the close are checked, and only a file that holds all of them is
// renamed over `path` (a symbolic link's target is replaced, the link
// stays). On any failure (a full disk, a folder that cannot be written) the
// new file is removed and `path` keeps its old content. An existing file
// keeps its permissions; a new one gets `mode`. The folder is made when
// missing.
std::optional<FileWriteFailure> replaceFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644);

} // namespace Platform
