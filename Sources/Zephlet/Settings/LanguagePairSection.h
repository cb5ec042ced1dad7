#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/Settings/LanguageChip.h"
#include "Zephlet/Settings/LanguageGrid.h"
#include "Zephlet/Text/LanguageOptions.h"

class LocalPackModel;
class Prefs;

// A chip that changes one language setting through the language grid.
class LanguageMenuButton : public LanguageChip {
public:
    // `title` names what the menu chooses (heading and accessible name);
    // a source menu (`includeAuto`) offers automatic detection.
    LanguageMenuButton(const QString& title, bool includeAuto, std::function<QString()> read,
                       std::function<void(const QString&)> write, QWidget* parent = nullptr);

    void setLanguages(QList<LanguageOption> languages) { m_languages = std::move(languages); }
    // Shows the current setting's name.
    void refreshName();
    // Opens the grid under the chip (a second click closes it).
    void toggle();
    LanguageGrid* grid() const { return m_grid; }
    // What choosing `id` in the grid does: logged only when it changes the
    // setting, written either way, grid closed.
    void choose(const QString& id);

private:
    QString m_title;
    bool m_includeAuto;
    std::function<QString()> m_read;
    std::function<void(const QString&)> m_write;
    QList<LanguageOption> m_languages;
    QPointer<LanguageGrid> m_grid;
};

// The languages section of the translate tab: the typing pair (source,
// which may be detected, to foreign), the reading pair (always detected,
// to native) and the on-device language-pack row, kept checked for the
// native and foreign languages.
class LanguagePairSection : public QWidget {
public:
    LanguagePairSection(Prefs& prefs, LocalPackModel* pack, QWidget* parent = nullptr);

    LanguageMenuButton* typingSource() const { return m_source; }
    LanguageMenuButton* typingTarget() const { return m_foreign; }
    LanguageMenuButton* readingTarget() const { return m_native; }
    // Loads the offered languages (again; every time the section shows).
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void checkPack();

    Prefs& m_prefs;
    LocalPackModel* m_pack;
    LanguageMenuButton* m_source;
    LanguageMenuButton* m_foreign;
    LanguageMenuButton* m_native;
};
