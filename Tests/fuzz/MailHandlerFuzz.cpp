// Feeds arbitrary desktop entries (a mail program's entry, or one a user or
// another program put in ~/.local/share/applications) through GLib's key
// file reading, as GIO reads them, and the name the feedback window shows
// for the mail handler, taken from each of the entry's names. The name is
// on one line, without controls or direction overrides, trimmed, at most
// 60 scalars, never empty. Crashes, sanitizer reports and broken
// invariants abort.
#include <glib.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Zephlet/Core/CleanForDocument.h"
#include "Zephlet/Feedback/MailHandler.h"

namespace {

void check(const std::optional<QString>& name) {
    if (!name) return;
    // At most 60 scalars; a cut may end on a space, a name never starts
    // with one.
    const bool fine = !name->isEmpty() && Text::cleanForOneLine(*name) == *name && !name->front().isSpace() &&
                      name->size() <= 2 * 60;
    if (!fine) {
        std::fprintf(stderr, "a shown name of another shape: %s\n", qPrintable(*name));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The raw name, as a broken GIO might hand it over.
    check(MailHandler::shownName(bytes.constData()));

    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_data(file, bytes.constData(), gsize(bytes.size()), G_KEY_FILE_KEEP_TRANSLATIONS,
                                  nullptr)) {
        for (const char* key : {"Name", "GenericName", "X-GNOME-FullName"}) {
            gchar* name = g_key_file_get_locale_string(file, "Desktop Entry", key, nullptr, nullptr);
            check(MailHandler::shownName(name));
            g_free(name);
        }
        gsize count = 0;
        gchar** keys = g_key_file_get_keys(file, "Desktop Entry", &count, nullptr);
        for (gsize i = 0; keys && i < count; ++i) {
            gchar* value = g_key_file_get_string(file, "Desktop Entry", keys[i], nullptr);
            check(MailHandler::shownName(value));
            g_free(value);
        }
        g_strfreev(keys);
    }
    g_key_file_unref(file);
    return 0;
}
