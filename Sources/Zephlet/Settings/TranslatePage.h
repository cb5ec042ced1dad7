#pragma once

#include <QWidget>

class LocalPackModel;
class OnlineTranslation;
class Prefs;
class QCheckBox;
class QLabel;
class LanguagePairSection;

// The translate tab: the languages section (pairs and language packs),
// then online translation (when a relay is configured) with what it does
// and today's use, and the back-translation switch.
class TranslatePage : public QWidget {
public:
    TranslatePage(Prefs& prefs, OnlineTranslation& online, LocalPackModel* pack, QWidget* parent = nullptr);

    QCheckBox* onlineSwitch() const { return m_online; }
    QCheckBox* backSwitch() const { return m_back; }
    QLabel* onlineNote() const { return m_onlineNote; }
    QWidget* usageRow() const { return m_usageRow; }
    QLabel* usageValue() const { return m_usageValue; }
    QLabel* reducedNote() const { return m_reduced; }
    LanguagePairSection* languages() const { return m_languages; }

    // The usage value as shown: used " / " limit " 字", numbers grouped in
    // the user's locale.
    static QString usageText(qint64 used, qint64 limit);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    Prefs& m_prefs;
    OnlineTranslation& m_onlineTranslation;
    LanguagePairSection* m_languages;
    QCheckBox* m_online = nullptr;
    QLabel* m_onlineNote = nullptr;
    QWidget* m_usageRow = nullptr;
    QLabel* m_usageValue = nullptr;
    QLabel* m_reduced = nullptr;
    QCheckBox* m_back;
};
