#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>

#include "Zephlet/Tone/Tone.h"

class Prefs;
class OnlineTranslation;

// The input bar's model: typed text, live translation and back-translation,
// notes and the commit. Stand-in until the input bar arrives: it holds and
// publishes its values but translates nothing.
class InputModel : public QObject {
    Q_OBJECT
public:
    // Absent arguments mean Prefs::shared() and OnlineTranslation::shared().
    explicit InputModel(Prefs* prefs = nullptr, OnlineTranslation* online = nullptr, QObject* parent = nullptr);

    Prefs& prefs() const { return *m_prefs; }
    OnlineTranslation& online() const { return *m_online; }

    QString source() const { return m_source; }
    void setSource(const QString& text);
    QString filledNote() const { return m_filledNote; }
    void setFilledNote(const QString& text);
    QString translation() const { return m_translation; }
    void setTranslation(const QString& text);
    QString backTranslation() const { return m_backTranslation; }
    void setBackTranslation(const QString& text);

    bool singleLayer = false;
    bool hovering = false;
    Tone tone = Tone::chat;
    std::optional<QString> targetBundleID;
    std::optional<QString> targetAppName;
    QList<QRectF> dragExcluded;
    QRectF toneBadgeFrame;

    std::function<void(const QString&)> onCommit = [](const QString&) {};
    std::function<void()> onCancel = [] {};
    std::function<void()> onScreenHint = [] {};
    std::function<void()> onToneBadge = [] {};

    // Sets the bar's tone and translates again.
    void chooseTone(Tone tone, bool coalesce);

    // The status menu's tone line: none while tones do not apply (no online
    // provider, or online translation not chosen).
    std::optional<std::tuple<QString, std::optional<QString>, Tone>> statusMenuTone() const;

Q_SIGNALS:
    void sourceChanged(const QString& source);
    void filledNoteChanged(const QString& note);
    void translationChanged(const QString& translation);
    void backTranslationChanged(const QString& backTranslation);

private:
    Prefs* m_prefs;
    OnlineTranslation* m_online;
    QString m_source;
    QString m_filledNote;
    QString m_translation;
    QString m_backTranslation;
};
