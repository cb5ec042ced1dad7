#include "Zephlet/Core/QtTexts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
namespace QtTexts {

bool load(const QString& code) {
    // A window takes the application's direction, not its parent's: set
    // here, alerts and sheets made anywhere follow the interface. Set
    // explicitly, Qt no longer guesses it from whichever translator loads.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(QLocale(code).textDirection() == Qt::RightToLeft ? Qt::RightToLeft
                                                                                           : Qt::LeftToRight);
    static std::unique_ptr<QTranslator> loaded;
    if (loaded) {
        QCoreApplication::removeTranslator(loaded.get());
        loaded.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    // "zh-Hans" finds qtbase_zh_CN, "pt-BR" qtbase_pt_BR.
    if (!translator->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    loaded = std::move(translator);
    return true;
}

} // namespace QtTexts
