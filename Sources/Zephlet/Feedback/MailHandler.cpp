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
    std::optional<QString> name = shownName(g_app_info_get_display_name(info));
    g_object_unref(info);
    return name;
}

std::optional<QString> shownName(const char* displayName) {
    QString text = displayName ? QString::fromUtf8(displayName) : QString();
    text = FeedbackRequest::clip(FeedbackRequest::trimmed(Text::cleanForOneLine(text)), kMaxName);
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
