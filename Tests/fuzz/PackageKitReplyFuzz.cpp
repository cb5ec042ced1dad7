// Feeds arbitrary PackageKit answers (what the system bus's PackageKit, or
// whatever owns its name, replies and signals) through the installer's
// reading of them: CreateTransaction's reply, Resolve's Package signals,
// error codes and D-Bus error names. Only ids of asked-for names are ever
// installed, each once, none already installed; a transaction path is an
// object path or nothing. Crashes, sanitizer reports and broken invariants
// abort.
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/Linux/PackageKitInstaller.h"

using Platform::Linux::PackageKitInstaller;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Package names and ids drawn from a few names, so asked and answered meet.
QString name(FuzzedDataProvider& in) {
    static const char* const names[] = {"pocketsphinx-en-us", "apertium-eng-spa", "tesseract-ocr-fra", "", ";", "a"};
    if (in.ConsumeBool()) return QString::fromLatin1(names[in.ConsumeIntegralInRange<int>(0, 5)]);
    return QString::fromUtf8(in.ConsumeRandomLengthString(24));
}

QString packageId(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return name(in) + QStringLiteral(";1.0-1;all;debian");
    case 1: return name(in);
    case 2: return name(in) + QLatin1Char(';') + QString::fromUtf8(in.ConsumeRandomLengthString(16));
    default: return QString::fromUtf8(in.ConsumeRandomLengthString(40));
    }
}

// A valid object path (the bus never hands over another), or text.
QString objectPath(FuzzedDataProvider& in) {
    QString path;
    const int parts = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < parts; ++i) path += QLatin1Char('/') + QString::number(in.ConsumeIntegral<quint16>());
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QVariant argument(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: return QVariant::fromValue(QDBusObjectPath(objectPath(in)));
    case 1: return QString::fromUtf8(in.ConsumeRandomLengthString(32));
    case 2: return in.ConsumeIntegral<quint32>();
    case 3: return in.ConsumeBool();
    case 4: return QStringList{name(in), name(in)};
    case 5: return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(objectPath(in)))));
    default: return QVariant();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    QVariantList reply;
    for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i) reply.append(argument(in));
    const QString path = PackageKitInstaller::transactionPath(reply);
    if (!path.isEmpty() && (reply.size() != 1 || !path.startsWith(QLatin1Char('/'))))
        fail("a transaction path from a reply that is not one object path");

    QStringList asked;
    for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i) asked.append(name(in));
    QList<QPair<quint32, QString>> resolved;
    for (int i = in.ConsumeIntegralInRange<int>(0, 6); i > 0; --i)
        resolved.append({in.ConsumeIntegralInRange<quint32>(0, 3), packageId(in)});
    const auto nameOf = [](const QString& id) { return id.section(QLatin1Char(';'), 0, 0); };
    const std::optional<QStringList> ids = PackageKitInstaller::idsToInstall(asked, resolved);
    for (const QString& wanted : asked) {
        const bool answered =
            std::any_of(resolved.cbegin(), resolved.cend(), [&](const auto& p) { return nameOf(p.second) == wanted; });
        if (!answered && ids) fail("a name nobody resolved was taken as found");
    }
    if (ids) {
        for (const QString& id : *ids) {
            if (!asked.contains(nameOf(id))) fail("an id of a name not asked for would be installed");
            if (ids->count(id) != 1) fail("an id would be installed twice");
            const bool installed = std::any_of(resolved.cbegin(), resolved.cend(), [&](const auto& p) {
                return p.first == 1 && nameOf(p.second) == nameOf(id);
            });
            if (installed) fail("a package already installed would be installed again");
        }
    }

    const Platform::PackageInstallFailure failure = PackageKitInstaller::failureFor(in.ConsumeIntegral<quint32>());
    const Platform::PackageInstallFailure dbus =
        PackageKitInstaller::failureForDBusError(QString::fromUtf8(in.ConsumeRemainingBytesAsString()));
    if (failure.code().isEmpty() || dbus.code().isEmpty()) fail("a failure without a code");
    return 0;
}
