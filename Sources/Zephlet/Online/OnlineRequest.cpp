/*
 * Turns the two flags of a request into one label.
 */
#include "Zephlet/Online/OnlineRequest.h"

QString OnlineRequest::kind() const {
    if (isScreen) return QStringLiteral("screen");
    if (isBack) return QStringLiteral("back");
    return QStringLiteral("bar");
}
