#include "Zephlet/Settings/LocalPackDebug.h"

#include <QPointer>

#include <cstdio>
#include <memory>

#include "Platform/OnDeviceTranslation.h"
#include "Platform/PackageInstaller.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/LocalPackModel.h"

namespace LocalPackDebug {

namespace {

QString shown(const LocalPackModel& model) {
    using State = LocalPackModel::State;
    switch (model.state()) {
    case State::checking: return QStringLiteral("checking");
    case State::installed: return QStringLiteral("installed");
    case State::unsupported: return QStringLiteral("unsupported");
    case State::needsDownload:
        if (model.downloading()) return QStringLiteral("downloading");
        if (!model.installerAvailable())
            return QStringLiteral("command ") + Platform::PackageInstaller::command(model.missingPackages());
        return QStringLiteral("download");
    }
    return {};
}

void print(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

Task<void> translateHello() {
    Prefs& prefs = Prefs::shared();
    try {
        auto session = Platform::translation().session(prefs.nativeLanguage(), prefs.foreignLanguage());
        const auto response = co_await session->translate(QStringLiteral("Hello"));
        print(QStringLiteral("→ ") + response.targetText.trimmed());
    } catch (const std::exception& error) {
        print(QStringLiteral("translation failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

void follow(LocalPackModel* model) {
    if (!model) return;
    struct Progress {
        QString last;
        bool pressed = false;
        bool translated = false;
    };
    auto progress = std::make_shared<Progress>();
    QPointer<LocalPackModel> weak(model);
    auto look = [weak, progress] {
        if (!weak) return;
        const QString now = shown(*weak);
        if (now != progress->last) print(QStringLiteral("pack: ") + now);
        progress->last = now;
        if (now == QLatin1String("download") && !progress->pressed) {
            progress->pressed = true;
            weak->download();
        }
        if (now == QLatin1String("installed") && progress->pressed && !progress->translated) {
            progress->translated = true;
            detach(translateHello());
        }
    };
    QObject::connect(model, &LocalPackModel::changed, model, look);
    look();
}

} // namespace LocalPackDebug
