#include "Zephlet/Feedback/MailHandler.h"

#include <gio/gio.h>

#include "Zephlet/Text/CleanForDocument.h"
#include "Zephlet/Feedback/FeedbackRequest.h"

namespace MailHandler {

namespace {
constexpr qsizetype kMaxName = 60;
}

std::optional<QString> defaultName() {
    GAppInfo* info = g_app_info_get_default_for_uri_scheme("mailto");
    if (!info) return std::nullopt;
    const char* name = g_app_info_get_display_name(info);
    QString text = name ? QString::fromUtf8(name) : QString();
    g_object_unref(info);
    text = Text::cleanForDocument(text);
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    text = FeedbackRequest::clip(FeedbackRequest::trimmed(text), kMaxName);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

bool handles(const QString& scheme) {
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info) return false;
    g_object_unref(info);
    return true;
}

} // namespace MailHandler
