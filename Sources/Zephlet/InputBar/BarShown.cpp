/*
 * Turns the input model and the preferences into one plain snapshot of what the bar shows, so
 * drawing needs no further decisions about which text applies. Fields are filled in order, because
 * later ones are derived from earlier ones: pending and coming read the status, and the main line
 * reads the translation.
 */
#include "Zephlet/InputBar/BarShown.h"

#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/BarTexts.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Online/OnlineTranslation.h"

BarShown BarShown::from(const InputModel& model) {
    const Prefs& prefs = model.prefs();
    BarShown s;
    s.single = model.singleLayer;
    s.source = model.source();
    s.sourceID = model.sourceID();
    s.coveringProbe = model.coveringProbe;
    s.badge = model.online().hasProvider() && prefs.onlineTranslation() == true;
    s.tone = model.tone;
    s.toneOff = model.toneOff();
    s.translation = model.translation();
    s.draft = model.translationIsDraft();
    s.editing = model.editingTranslation();
    s.foreign = prefs.foreignLanguage();
    s.backLine = prefs.backTranslation() && model.showsBackLine();
    if (s.backLine) {
        const QString prefix = BarTexts::backPrefix(BarTexts::backLabel());
        QString body = model.backTranslation();
        // An empty back-translation is either still awaited, shown as "…", or has failed, shown as
        // the failure message.
        if (body.isEmpty())
            body = model.backFailedFor().isEmpty() ? QStringLiteral("…") : InputModel::backFailedMessage();
        s.backText = prefix + body;
        s.backLead = int(prefix.size());
        s.backLooksOff = model.backLooksOff();
    }
    s.filledNote = model.filledNote();
    s.voice = model.voiceListening();
    s.status = model.statusLine();
    // A status line takes precedence: while one is shown, the bar does not also say it is waiting.
    s.pending = s.status.isEmpty() && model.waitingOnline();
    // Typed text with neither a translation nor a word on why not: one is
    // on its way (debounce, the engine's first start, the request).
    s.coming = s.translation.isEmpty() && s.status.isEmpty() && !model.source().trimmed().isEmpty();
    s.screenHint = model.screenHintOn;
    s.hint = model.singleHintOn || model.hovering;
    if (s.single) {
        s.hintFull = s.hintPlain = BarTexts::singleHint();
    } else {
        s.hintPlain = BarTexts::hint();
        s.hintFull = model.hintWithDirection(s.hintPlain);
    }
    // The main line shows the first of these there is: a note, the translation, the language
    // direction. A note therefore hides a finished translation.
    if (!model.singleNote.isEmpty()) {
        s.main = Main::note;
        s.mainText = model.singleNote;
    } else if (!s.translation.isEmpty()) {
        s.main = Main::translation;
        s.mainText = s.translation;
    } else {
        s.main = Main::pair;
        s.mainText = model.direction();
    }
    return s;
}
