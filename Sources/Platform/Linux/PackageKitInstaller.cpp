#include "Platform/Linux/PackageKitInstaller.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLocale>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include "Foundation/Scheduler.h"

namespace Platform::Linux {

namespace {

const QString kService = QStringLiteral("org.freedesktop.PackageKit");
const QString kPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString kTransaction = QStringLiteral("org.freedesktop.PackageKit.Transaction");

constexpr quint64 kFilterNone = 1u << 1;           // the filter "none"
constexpr quint64 kOnlyTrusted = 1u << 1;          // the transaction flag "only-trusted"
constexpr quint32 kInfoInstalled = 1;              // a package's info "installed"
constexpr quint32 kExitSuccess = 1;
constexpr quint32 kExitCancelled = 3;
constexpr quint32 kErrorTransactionCancelled = 17;
constexpr quint32 kErrorNotAuthorized = 48;

// Waits for one call's reply, at most `seconds`.
class CallWait : public QObject {
    Q_OBJECT
public:
    Q_SIGNAL void ended();
};

// One transaction's signals until Finished (or the time-out).
class TransactionWatch : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    bool timedOut = false;
    quint32 exit = 0;
    std::optional<quint32> error;
    QList<QPair<quint32, QString>> packages; // info and id

    Q_SIGNAL void ended();

public Q_SLOTS:
    void onPackage(quint32 info, const QString& packageId, const QString&) {
        packages.append({info, packageId});
    }
    void onErrorCode(quint32 code, const QString&) {
        if (!error) error = code;
    }
    void onFinished(quint32 code, quint32) {
        exit = code;
        finished = true;
        Q_EMIT ended();
    }
    void onTimeout() {
        timedOut = true;
        Q_EMIT ended();
    }
};

// Calls a method and waits for its reply; a D-Bus error becomes a failure.
Task<QDBusMessage> call(QDBusMessage message) {
    QDBusPendingCallWatcher watcher(QDBusConnection::systemBus().asyncCall(message, 30000));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) throw PackageKitInstaller::failureForDBusError(reply.errorName());
    co_return reply;
}

QDBusMessage transactionCall(const QString& path, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, kTransaction, method);
    message.setArguments(arguments);
    return message;
}

// Runs one transaction method to its end.
Task<std::shared_ptr<TransactionWatch>> run(const QString& method, QVariantList arguments) {
    QDBusConnection bus = QDBusConnection::systemBus();
    const QDBusMessage created =
        co_await call(QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CreateTransaction")));
    const QString path = PackageKitInstaller::transactionPath(created.arguments());
    if (path.isEmpty()) throw PackageInstallFailure(PackageInstallError::failed, QStringLiteral("unexpected-reply"));

    auto watch = std::make_shared<TransactionWatch>();
    bus.connect(kService, path, kTransaction, QStringLiteral("Package"), watch.get(),
                SLOT(onPackage(quint32, QString, QString)));
    bus.connect(kService, path, kTransaction, QStringLiteral("ErrorCode"), watch.get(),
                SLOT(onErrorCode(quint32, QString)));
    bus.connect(kService, path, kTransaction, QStringLiteral("Finished"), watch.get(),
                SLOT(onFinished(quint32, quint32)));
    QPointer<TransactionWatch> weak(watch.get());
    TimerHandle timer = Platform::scheduler().after(PackageKitInstaller::timeout(), [weak] {
        if (weak) weak->onTimeout();
    });

    QStringList hints;
    hints.append(QStringLiteral("interactive=true"));
    hints.append(QStringLiteral("locale=") + QLocale().name() + QStringLiteral(".UTF-8"));
    QVariantList hintArguments;
    hintArguments.append(hints);
    const QDBusMessage setHints = transactionCall(path, QStringLiteral("SetHints"), hintArguments);
    co_await call(setHints);
    const QDBusMessage start = transactionCall(path, method, arguments);
    co_await call(start);
    if (!watch->finished && !watch->timedOut) co_await qCoro(watch.get(), &TransactionWatch::ended);
    timer.cancel();
    if (watch->timedOut) {
        QDBusConnection::systemBus().asyncCall(transactionCall(path, QStringLiteral("Cancel"), QVariantList()));
        throw PackageInstallFailure(PackageInstallError::cancelled, QStringLiteral("timed-out"));
    }
    if (watch->error) throw PackageKitInstaller::failureFor(*watch->error);
    if (watch->exit == kExitCancelled) throw PackageInstallFailure(PackageInstallError::cancelled);
    if (watch->exit != kExitSuccess) throw PackageInstallFailure(PackageInstallError::failed);
    co_return watch;
}

} // namespace

double PackageKitInstaller::timeout() {
    bool ok = false;
    const double asked = qEnvironmentVariable("ZL_TEST_PACKAGEKIT_TIMEOUT").toDouble(&ok);
    return ok && asked > 0 && asked < kTimeout ? asked : kTimeout;
}

PackageInstallFailure PackageKitInstaller::failureFor(quint32 errorCode) {
    switch (errorCode) {
    case kErrorNotAuthorized: return {PackageInstallError::notAuthorized, QStringLiteral("not-authorized")};
    case kErrorTransactionCancelled: return {PackageInstallError::cancelled, QStringLiteral("transaction-cancelled")};
    case 2: return {PackageInstallError::failed, QStringLiteral("no-network")};
    case 8: return {PackageInstallError::failed, QStringLiteral("package-not-found")};
    case 10: return {PackageInstallError::failed, QStringLiteral("package-download-failed")};
    case 26: return {PackageInstallError::failed, QStringLiteral("cannot-get-lock")};
    case 46: return {PackageInstallError::failed, QStringLiteral("no-space-on-device")};
    default: return {PackageInstallError::failed, QStringLiteral("error-") + QString::number(errorCode)};
    }
}

PackageInstallFailure PackageKitInstaller::failureForDBusError(const QString& name) {
    if (name.endsWith(QLatin1String(".RefusedByPolicy")) || name.endsWith(QLatin1String(".NotAuthorized")) ||
        name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return {PackageInstallError::notAuthorized, QStringLiteral("not-authorized")};
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoServer"))
        return {PackageInstallError::unavailable, QStringLiteral("unavailable")};
    return {PackageInstallError::failed, QStringLiteral("dbus-error")};
}

QString PackageKitInstaller::transactionPath(const QVariantList& reply) {
    if (reply.size() != 1 || !reply.first().canConvert<QDBusObjectPath>()) return {};
    return qvariant_cast<QDBusObjectPath>(reply.first()).path();
}

std::optional<QStringList> PackageKitInstaller::idsToInstall(const QStringList& packages,
                                                             const QList<QPair<quint32, QString>>& resolved) {
    // Only ids whose name is one asked for go on ("name;version;arch;repo");
    // a name resolved only as installed is there already.
    QStringList found;
    QStringList installed;
    for (const auto& [info, id] : resolved) {
        const QString name = id.section(QLatin1Char(';'), 0, 0);
        if (!packages.contains(name)) continue;
        found.append(name);
        if (info == kInfoInstalled) installed.append(name);
    }
    QStringList ids;
    for (const auto& [info, id] : resolved) {
        const QString name = id.section(QLatin1Char(';'), 0, 0);
        if (packages.contains(name) && !installed.contains(name) && !ids.contains(id)) ids.append(id);
    }
    for (const QString& name : packages)
        if (!found.contains(name)) return std::nullopt;
    return ids;
}

Task<bool> PackageKitInstaller::available() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) co_return false;
    const QString dbus = QStringLiteral("org.freedesktop.DBus");
    auto ask = [&](const QString& method, QVariantList arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(dbus, QStringLiteral("/org/freedesktop/DBus"), dbus, method);
        message.setArguments(arguments);
        return message;
    };
    try {
        QVariantList name;
        name.append(kService);
        const QDBusMessage owner = co_await call(ask(QStringLiteral("NameHasOwner"), name));
        if (!owner.arguments().isEmpty() && owner.arguments().first().toBool()) co_return true;
        // PackageKit usually starts on the first call.
        const QDBusMessage names = co_await call(ask(QStringLiteral("ListActivatableNames"), QVariantList()));
        co_return !names.arguments().isEmpty() && names.arguments().first().toStringList().contains(kService);
    } catch (const PackageInstallFailure&) {
        co_return false;
    }
}

Task<void> PackageKitInstaller::install(QStringList packages) {
    for (const QString& name : packages)
        if (!isPackageName(name)) throw PackageInstallFailure(PackageInstallError::failed, QStringLiteral("bad-name"));
    if (packages.isEmpty()) co_return;
    if (!QDBusConnection::systemBus().isConnected()) throw PackageInstallFailure(PackageInstallError::unavailable);
    QVariantList resolve;
    resolve.append(QVariant::fromValue(kFilterNone));
    resolve.append(QVariant::fromValue(packages));
    const auto resolved = co_await run(QStringLiteral("Resolve"), resolve);
    const std::optional<QStringList> ids = idsToInstall(packages, resolved->packages);
    if (!ids) throw PackageInstallFailure(PackageInstallError::failed, QStringLiteral("package-not-found"));
    if (ids->isEmpty()) co_return;
    QVariantList install;
    install.append(QVariant::fromValue(kOnlyTrusted));
    install.append(QVariant::fromValue(*ids));
    co_await run(QStringLiteral("InstallPackages"), install);
}

} // namespace Platform::Linux

#include "PackageKitInstaller.moc"
