#pragma once

#include <QString>

#include <optional>

// The desktop's default mail application: the handler GIO names for the
// "mailto" scheme (from the user's and the system's mimeapps lists and
// desktop entries), by its display name with control characters removed
// and the length bounded, as desktop entries are outside input. Nothing
// when no application handles mail addresses.
namespace MailHandler {

std::optional<QString> defaultName();
// Whether the desktop names a program for addresses of the scheme
// ("mailto", "https"); the same lists and entries as above.
bool handles(const QString& scheme);

// A handler's display name as the program shows it: controls removed, on
// one line, trimmed and bounded; nothing when nothing is left. The name
// comes from a desktop entry anyone could have written.
std::optional<QString> shownName(const char* displayName);

} // namespace MailHandler
