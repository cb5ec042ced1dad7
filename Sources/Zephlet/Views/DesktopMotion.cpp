#include "Zephlet/Views/DesktopMotion.h"

#include <gio/gio.h>

#include "Zephlet/Core/TestMode.h"

namespace DesktopMotion {

namespace {

bool readSetting() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return true;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return true;
    bool enabled = true;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        enabled = g_settings_get_boolean(settings, "enable-animations");
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return enabled;
}

} // namespace

bool animationsEnabled() {
    // The test program runs on virtual time: nothing may move on its own.
    if (TestMode::isActive()) return false;
    static const bool enabled = readSetting();
    return enabled;
}

} // namespace DesktopMotion
