#pragma once

#include <QString>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/QtTexts.h"
#include "Zephlet/Core/UILanguage.h"

// Sets the interface language while it lives (texts then come from that
// language's tables, Qt's own from its translations) and puts the earlier
// one back.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(const QString& code) : m_saved(UILanguage::interfaceCode()) {
        UILanguage::setInterfaceCode(code);
        QtTexts::load(code);
        L10n::reset();
    }
    ~InterfaceLanguage() {
        UILanguage::setInterfaceCode(m_saved);
        QtTexts::load(m_saved);
        L10n::reset();
    }
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;

private:
    QString m_saved;
};
