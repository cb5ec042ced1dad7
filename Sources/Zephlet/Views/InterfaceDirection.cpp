#include "Zephlet/Views/InterfaceDirection.h"

#include <QLocale>
#include <QWidget>

#include "Zephlet/Core/UILanguage.h"

namespace InterfaceDirection {

Qt::LayoutDirection current() {
    // The language's own direction, read afresh: the interface code is
    // fixed once per run, and tests switch it.
    return QLocale(UILanguage::interfaceCode()).textDirection() == Qt::RightToLeft ? Qt::RightToLeft
                                                                                    : Qt::LeftToRight;
}

void apply(QWidget* window) {
    if (window) window->setLayoutDirection(current());
}

QString isolate(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

} // namespace InterfaceDirection
