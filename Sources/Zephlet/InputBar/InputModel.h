#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>

#include "Zephlet/Core/Tone.h"
#include "Zephlet/Core/ToneOff.h"
#include "Zephlet/Tone/ToneMemory.h"

class QLocale;

class Prefs;
class OnlineTranslation;

// The input bar's model: typed text, live translation and back-translation,
// notes and the commit. Stand-in until the input bar arrives: it holds and
// publishes its values and keeps the tone per target application, but
// translates nothing.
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
    // The bar's tone (toneChanged tells) and why it did not take effect for
    // the text on screen (toneOffChanged).
    Tone tone = Tone::chat;
    std::optional<ToneOff> toneOff() const { return m_toneOff; }
    void setToneOff(std::optional<ToneOff> off);
    std::optional<QString> targetBundleID;
    std::optional<QString> targetAppName;
    QList<QRectF> dragExcluded;
    // The tone badge's frame in the bar's view; zero while not laid out.
    QRectF toneBadgeFrame;
    ToneMemory& toneMemory() { return m_toneMemory; }

    // A new target application: forgets another application's browser
    // pick and takes the tone remembered for the new one.
    void setTargetApp(const std::optional<QString>& bundleID, const std::optional<QString>& appName);

    std::function<void(const QString&)> onCommit = [](const QString&) {};
    std::function<void()> onCancel = [] {};
    std::function<void()> onScreenHint = [] {};
    std::function<void()> onToneBadge = [] {};

    // Sets the bar's tone, remembers it for the target application and
    // asks for a new translation (toneChosen), after further changes when
    // coalescing.
    void chooseTone(Tone tone, bool coalesce);

    // The status menu's tone line for the front application (identifier,
    // name, tone): none while tones do not apply (no online provider, or
    // online translation not chosen) or the front application is unknown.
    std::optional<std::tuple<QString, std::optional<QString>, Tone>> statusMenuTone() const;

    // The interface locale: the interface language with the system's
    // region, taken at first use and kept for the run.
    static const QLocale& uiLocale();

Q_SIGNALS:
    void sourceChanged(const QString& source);
    void filledNoteChanged(const QString& note);
    void translationChanged(const QString& translation);
    void backTranslationChanged(const QString& backTranslation);
    void toneChanged();
    void toneOffChanged();
    // The user chose a tone: translate again (after further changes when
    // `coalesce`).
    void toneChosen(Tone tone, bool coalesce);

private:
    Prefs* m_prefs;
    OnlineTranslation* m_online;
    QString m_source;
    QString m_filledNote;
    QString m_translation;
    QString m_backTranslation;
    std::optional<ToneOff> m_toneOff;
    ToneMemory m_toneMemory;
};
