#include "Platform/Linux/AccessibilityBusStatus.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

using Platform::Linux::AccessibilityBusStatus;
using Reading = AccessibilityBusStatus::Reading;

// What a reply to reading IsEnabled says: a launcher that did not answer
// in time says nothing (never "off"), a missing launcher says the support
// cannot be on, and a value that is not a true boolean is off.
TEST(AccessibilityBusStatusTest, RepliesAreReadAsOnOffMissingOrUnanswered) {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    auto reply = [&](const QVariant& value) { return call.createReply(value); };
    auto error = [&](const char* name) {
        return call.createErrorReply(QString::fromLatin1(name), QStringLiteral("x"));
    };
    const struct {
        const char* name;
        QDBusMessage message;
        Reading reading;
    } cases[] = {
        {"true in a variant", reply(QVariant::fromValue(QDBusVariant(true))), Reading::on},
        {"false in a variant", reply(QVariant::fromValue(QDBusVariant(false))), Reading::off},
        {"a plain true", reply(QVariant(true)), Reading::on},
        {"a string", reply(QVariant::fromValue(QDBusVariant(QStringLiteral("true")))), Reading::off},
        {"an empty reply", call.createReply(), Reading::off},
        {"no reply in time", error("org.freedesktop.DBus.Error.NoReply"), Reading::unanswered},
        {"time-out", error("org.freedesktop.DBus.Error.Timeout"), Reading::unanswered},
        {"no such service", error("org.freedesktop.DBus.Error.ServiceUnknown"), Reading::noLauncher},
        {"name without owner", error("org.freedesktop.DBus.Error.NameHasNoOwner"), Reading::noLauncher},
        {"never sent", QDBusMessage(), Reading::noLauncher},
        {"an old launcher without the switch", error("org.freedesktop.DBus.Error.UnknownInterface"), Reading::off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessibilityBusStatus::interpret(c.message), c.reading);
    }
}
