#include "Zephlet/Voice/VoiceController.h"

#include "Platform/PackageInstaller.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Voice/VoiceLanguage.h"

using VoiceTexts::Message;

namespace {

double now() { return Platform::clock().monotonic(); }

// A short stable code for what a dictation step threw.
QString errorField(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Platform::NoMicrophone&) {
        return Log::error(DomainError{QStringLiteral("VoiceAudio.NoMicrophone"), 0, {}});
    } catch (const Platform::AudioInputError& e) {
        return Log::error(DomainError{QStringLiteral("AudioInput"), 1, QString::fromUtf8(e.what())});
    } catch (const Platform::PackageInstallFailure& e) {
        return e.logText();
    } catch (const SpeechEngineError& e) {
        return Log::error(DomainError{QStringLiteral("SpeechEngine"), 1, QString::fromUtf8(e.what())});
    } catch (const Cancelled&) {
        return Log::error(DomainError{QStringLiteral("SpeechEngine"), 2, {}});
    } catch (...) {
        return Log::error(DomainError{QStringLiteral("VoiceError"), 0, {}});
    }
}

// Control characters from the recogniser never reach the bar.
QString clean(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control) out.append(c);
    return out;
}

} // namespace

VoiceController::Parts VoiceController::Parts::defaults() {
    Parts p;
    p.permission = [] { return VoicePermission::check(Platform::audioInput()); };
    p.askPermission = [] { return VoicePermission::ask(); };
    p.openSettings = [](VoicePermission::Kind kind) { VoicePermission::openSettings(kind); };
    p.makeAudio = [] { return std::make_shared<VoiceAudio>(Platform::audioInput()); };
    p.startMicrophone = [](std::shared_ptr<VoiceAudio> audio) { return audio->startMicrophone(); };
    p.resolve = [](QString language) { return SpeechEngines::resolve(std::move(language)); };
    p.intel = false;
    p.keyIsDown = [](std::uint32_t keyCode) { return Platform::globalHotKeys().keyIsDown(keyCode); };
    return p;
}

VoiceController::VoiceController(InputModel* model, Parts parts, std::function<bool()> prepareBar,
                                 std::function<bool()> barShown, std::function<void(const QString&)> notice,
                                 std::function<void()> keepBar)
    : m_model(model), m_parts(std::move(parts)), m_prepareBar(std::move(prepareBar)), m_barShown(std::move(barShown)),
      m_notice(std::move(notice)), m_keepBar(std::move(keepBar)) {}

VoiceController::~VoiceController() {
    if (session) {
        if (session->ticker) session->ticker->cancel();
        if (session->audio) session->audio->stop();
        if (session->engine) session->engine->cancel();
    }
}

QString VoiceController::tidy(const QString& text) { return VoiceLanguage::tidy(text); }

QString VoiceController::text(Message message, const QString& language) const {
    return VoiceTexts::text(message, m_model->prefs().voiceHotKey().displayString(), language);
}

void VoiceController::show(Message message, const QString& language) {
    if (m_notice) m_notice(text(message, language));
}

QString VoiceController::recognitionLanguage() const {
    const Prefs& prefs = m_model->prefs();
    return prefs.fixedTypingSource().value_or(prefs.nativeLanguage());
}

Task<std::optional<QString>>
VoiceController::unavailableReason(QString language, bool intel,
                                   std::function<Task<SpeechEngines::Resolved>(QString)> resolve) {
    if (!intel) co_return std::nullopt;
    const SpeechEngines::Resolved resolved = co_await resolve(language);
    if (resolved.kind != SpeechEngines::Resolved::Kind::unsupported) co_return std::nullopt;
    Log::event(QStringLiteral("voice_unavailable_intel"), {{QStringLiteral("language"), language}});
    co_return VoiceTexts::unavailable(language);
}

void VoiceController::press() {
    held = true;
    if (session) return;
    const QString language = recognitionLanguage();
    if (m_parts.intel && !m_intelChecked.contains(language)) {
        detach(intelTask(m_life, language));
        return;
    }
    startSession();
}

Task<void> VoiceController::intelTask(Life life, QString language) {
    const std::optional<QString> reason = co_await unavailableReason(language, true, m_parts.resolve);
    if (life.expired()) co_return;
    if (reason) {
        show(Message::unsupported, language);
        co_return;
    }
    m_intelChecked.insert(language);
    if (held) startSession();
}

void VoiceController::release() {
    held = false;
    if (!session) return;
    switch (session->phase) {
    case Phase::starting: session->releasedEarly = true; break;
    case Phase::listening: finish(*session); break;
    case Phase::finishing: break;
    }
}

void VoiceController::startSession() {
    if (session || checking) return;
    checking = true;
    detach(permissionTask(m_life));
}

Task<void> VoiceController::permissionTask(Life life) {
    const double pressedAt = now();
    VoicePermission::Step step = VoicePermission::Step::noMicrophone();
    try {
        step = co_await m_parts.permission();
    } catch (...) {
    }
    if (life.expired()) co_return;
    checking = false;
    if (session) co_return;
    switch (step.value) {
    case VoicePermission::Step::Case::ask:
        if (asking) co_return;
        asking = true;
        Log::event(QStringLiteral("voice_permission_ask"));
        detach(askTask(m_life));
        co_return;
    case VoicePermission::Step::Case::denied: denied(step.kind); co_return;
    case VoicePermission::Step::Case::noMicrophone:
        noMicrophone(std::make_exception_ptr(Platform::NoMicrophone()));
        co_return;
    case VoicePermission::Step::Case::ready: break;
    }
    startReady(pressedAt);
}

void VoiceController::noMicrophone(const std::exception_ptr& error) {
    Log::event(QStringLiteral("voice_mic_error"), {{QStringLiteral("error"), errorField(error)}});
    show(Message::noMicrophone);
}

void VoiceController::startReady(double pressedAt) {
    if (m_model->translationEdited() || m_model->editingTranslation()) {
        show(Message::editing);
        return;
    }
    if (unfinished == 0 && !m_prepareBar()) {
        show(Message::noField);
        Log::event(QStringLiteral("voice_no_field"));
        return;
    }
    auto s = std::make_shared<Session>();
    s->audio = m_parts.makeAudio();
    s->keyCode = m_model->prefs().voiceHotKey().keyCode;
    s->pressedAt = pressedAt;
    // A release while the permission was checked ends the dictation once
    // it listens, as a release while starting does.
    s->releasedEarly = !held;
    session = s;
    if (m_keepBar) m_keepBar();
    s->ticker = CancelToken();
    detach(watch(m_life, s, *s->ticker));
    detach(startTask(m_life, s));
}

Task<void> VoiceController::askTask(Life life) {
    const VoicePermission::Step step = co_await m_parts.askPermission();
    if (life.expired()) co_return;
    asking = false;
    Log::event(QStringLiteral("voice_permission"),
               {{QStringLiteral("ready"), Log::flag(step.value == VoicePermission::Step::Case::ready)}});
    if (step.value == VoicePermission::Step::Case::ready)
        show(Message::ready);
    else if (step.value == VoicePermission::Step::Case::denied)
        denied(step.kind);
    else if (step.value == VoicePermission::Step::Case::noMicrophone)
        noMicrophone(std::make_exception_ptr(Platform::NoMicrophone()));
}

void VoiceController::denied(VoicePermission::Kind kind) {
    show(kind == VoicePermission::Kind::speech ? Message::speechDenied : Message::microphoneDenied);
    if (m_openedSettings.insert(kind).second && m_parts.openSettings) m_parts.openSettings(kind);
    Log::event(QStringLiteral("voice_denied"), {{QStringLiteral("kind"), VoicePermission::rawValue(kind)}});
}

Task<void> VoiceController::startTask(Life life, std::shared_ptr<Session> s) {
    std::exception_ptr error;
    try {
        co_await m_parts.startMicrophone(s->audio);
    } catch (...) {
        error = std::current_exception();
    }
    if (life.expired() || !isCurrent(*s)) co_return;
    if (error) {
        drop(*s);
        noMicrophone(error);
        co_return;
    }
    // The sound server going away ends the recording: the dictation
    // finishes with what was heard, as at a release.
    Platform::Scheduler* scheduler = &Platform::scheduler();
    std::weak_ptr<Session> weakSession = s;
    s->audio->setOnEnd([life, weakSession, scheduler, this] {
        scheduler->post([life, weakSession, this] {
            const auto session = weakSession.lock();
            if (life.expired() || !session || !isCurrent(*session)) return;
            Log::event(QStringLiteral("voice_mic_ended"));
            if (session->phase == Phase::listening)
                finish(*session);
            else
                session->releasedEarly = true;
        });
    });
    if (unfinished == 0) m_model->setVoiceListening(true);
    co_await begin(life, s);
}

Task<void> VoiceController::begin(Life life, std::shared_ptr<Session> s) {
    if (m_finishing) co_await *m_finishing;
    if (life.expired() || !isCurrent(*s)) co_return;
    m_model->setVoiceListening(true);
    if (!m_barShown() && !m_prepareBar()) {
        drop(*s);
        show(Message::noField);
        co_return;
    }
    s->base = m_model->source();
    s->language = recognitionLanguage();
    Log::event(QStringLiteral("voice_start"),
               {{QStringLiteral("language"), s->language}, {QStringLiteral("waited_ms"), Log::ms(s->pressedAt)}});
    SpeechEngines::Resolved resolved = co_await m_parts.resolve(s->language);
    if (life.expired() || !isCurrent(*s)) co_return;
    switch (resolved.kind) {
    case SpeechEngines::Resolved::Kind::unsupported:
        Log::event(QStringLiteral("voice_unsupported"), {{QStringLiteral("language"), s->language}});
        drop(*s);
        show(Message::unsupported, s->language);
        co_return;
    case SpeechEngines::Resolved::Kind::download: {
        const QString language = s->language;
        drop(*s);
        show(Message::downloading, language);
        if (m_downloading.contains(language)) co_return;
        m_downloading.insert(language);
        Log::event(QStringLiteral("voice_model_download"), {{QStringLiteral("language"), language}});
        detach(downloadTask(life, language, resolved.download));
        co_return;
    }
    case SpeechEngines::Resolved::Kind::ready: break;
    }
    if (!resolved.standsInFor.isEmpty() && !m_saidStandIn.contains(s->language)) {
        m_saidStandIn.insert(s->language);
        Log::event(QStringLiteral("voice_model_stand_in"),
                   {{QStringLiteral("language"), s->language}, {QStringLiteral("model"), resolved.locale}});
        if (m_notice) m_notice(VoiceTexts::standIn(s->language, resolved.locale));
    }
    s->engine = resolved.engine;
    Platform::Scheduler* scheduler = &Platform::scheduler();
    std::weak_ptr<Session> weakSession = s;
    auto partial = [life, weakSession, scheduler, this](const QString& text) {
        scheduler->post([life, weakSession, text, this] {
            const auto session = weakSession.lock();
            if (life.expired() || !session) return;
            showPartial(text, *session);
        });
    };
    std::exception_ptr error;
    try {
        co_await s->engine->start(partial);
    } catch (...) {
        error = std::current_exception();
    }
    if (life.expired()) co_return;
    if (error) {
        if (!isCurrent(*s)) co_return;
        Log::event(QStringLiteral("voice_engine_error"), {{QStringLiteral("error"), errorField(error)}});
        drop(*s);
        show(Message::failed);
        co_return;
    }
    if (!isCurrent(*s)) {
        s->engine->cancel();
        co_return;
    }
    const std::shared_ptr<SpeechEngine> engine = s->engine;
    s->audio->attach([engine](const Platform::AudioBuffer& buffer) { engine->append(buffer); });
    s->phase = Phase::listening;
    Log::event(QStringLiteral("voice_listening"), {{QStringLiteral("ms"), Log::ms(s->pressedAt)}});
    if (s->releasedEarly) finish(*s);
}

Task<void> VoiceController::downloadTask(Life life, QString language, std::function<Task<void>()> download) {
    std::exception_ptr error;
    try {
        co_await download();
    } catch (...) {
        error = std::current_exception();
    }
    if (life.expired()) co_return;
    m_downloading.remove(language);
    if (error) {
        Log::event(QStringLiteral("voice_model_download_failed"), {{QStringLiteral("error"), errorField(error)}});
        show(Message::downloadFailed);
    } else {
        show(Message::ready);
    }
}

void VoiceController::showPartial(const QString& text, Session& s) {
    const QString tidied = tidy(clean(text));
    s.shown = tidied;
    if (!isCurrent(s) || s.phase != Phase::listening || !m_barShown()) return;
    const QString joined = VoiceLanguage::join(s.base, tidied, s.language);
    if (m_model->source() != joined) m_model->setSourceFromVoice(joined, true);
    s.written = joined;
}

Task<void> VoiceController::watch(Life life, std::shared_ptr<Session> s, CancelToken token) {
    for (;;) {
        if (life.expired() || !isCurrent(*s) || token.isCancelled()) co_return;
        try {
            co_await sleepFor(m_parts.tick, token);
        } catch (const Cancelled&) {
        }
        if (life.expired() || !isCurrent(*s) || token.isCancelled()) co_return;
        if (m_keepBar) m_keepBar();
        const double elapsed = now() - s->pressedAt;
        if (s->phase == Phase::listening && !m_barShown()) {
            Log::event(QStringLiteral("voice_bar_gone"));
            restoreBase(*s);
            drop(*s);
            show(Message::barGone);
            co_return;
        }
        if (s->phase == Phase::starting && elapsed > m_parts.startLimit + m_parts.fillWait) {
            Log::event(QStringLiteral("voice_start_timeout"));
            drop(*s);
            show(Message::failed);
            co_return;
        }
        if (elapsed > m_parts.limit) {
            Log::event(QStringLiteral("voice_limit"));
            release();
            // A session still starting keeps its ticker, so that the start
            // time-out still ends it should its engine never come.
            if (!isCurrent(*s)) co_return;
            continue;
        }
        if (m_parts.keyIsDown && m_parts.keyIsDown(s->keyCode)) {
            s->sawKeyDown = true;
            s->upTicks = 0;
        } else if (s->sawKeyDown && held) {
            if (++s->upTicks >= 2) {
                Log::event(QStringLiteral("voice_release_by_poll"));
                release();
                if (!isCurrent(*s)) co_return;
            }
        }
    }
}

void VoiceController::finish(Session& s) {
    if (!isCurrent(s) || s.phase != Phase::listening) return;
    s.phase = Phase::finishing;
    if (s.ticker) s.ticker->cancel();
    if (s.audio) s.audio->stop();
    const std::shared_ptr<Session> kept = std::exchange(session, nullptr);
    m_model->setVoiceListening(false);
    ++unfinished;
    const std::optional<SharedResult<bool>> previous = m_finishing;
    SharedResult<bool> done;
    m_finishing = done;
    detach(completion(m_life, kept, previous, generation, done));
}

Task<void> VoiceController::completion(Life life, std::shared_ptr<Session> s,
                                       std::optional<SharedResult<bool>> previous, int started, SharedResult<bool> done) {
    if (previous) co_await *previous;
    if (!life.expired()) {
        try {
            co_await complete(life, s, started);
        } catch (...) {
        }
    }
    if (!life.expired()) --unfinished;
    done.set(true);
}

Task<std::optional<QString>> VoiceController::finalText(Life life, std::shared_ptr<Session> s) {
    if (!s->engine) co_return std::nullopt;
    SharedResult<std::optional<QString>> delivered;
    const std::shared_ptr<SpeechEngine> engine = s->engine;
    CancelToken timerToken;
    auto finisher = [](Life life, std::shared_ptr<Session> s, std::shared_ptr<SpeechEngine> engine,
                       SharedResult<std::optional<QString>> delivered) -> Task<void> {
        std::optional<QString> text;
        std::exception_ptr error;
        try {
            text = co_await engine->finish();
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            if (!life.expired()) {
                Log::event(QStringLiteral("voice_finish_error"), {{QStringLiteral("error"), errorField(error)}});
                s->finishError = errorField(error);
            }
            delivered.set(std::nullopt);
        } else {
            delivered.set(text);
        }
    };
    auto timer = [](double wait, std::shared_ptr<SpeechEngine> engine, SharedResult<std::optional<QString>> delivered,
                    CancelToken token) -> Task<void> {
        try {
            co_await sleepFor(wait, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (delivered.isReady()) co_return;
        delivered.set(std::nullopt);
        Log::event(QStringLiteral("voice_finish_timeout"));
        engine->cancel();
    };
    detach(finisher(life, s, engine, delivered));
    detach(timer(m_parts.finishWait, engine, delivered, timerToken));
    const std::optional<QString> text = co_await delivered;
    timerToken.cancel();
    co_return text;
}

Task<void> VoiceController::complete(Life life, std::shared_ptr<Session> s, int started) {
    const double t0 = now();
    const std::optional<QString> final = co_await finalText(life, s);
    if (life.expired() || generation != started) co_return;
    const QString tidiedFinal = final ? tidy(clean(*final)).trimmed() : QString();
    const QString text = !tidiedFinal.isEmpty() ? tidiedFinal : s->shown.trimmed();
    const QString joined = VoiceLanguage::join(s->base, text, s->language);
    Log::event(QStringLiteral("voice_done"), {{QStringLiteral("ms"), Log::ms(t0)},
                                              {QStringLiteral("chars"), QString::number(Text::characterCount(text))},
                                              {QStringLiteral("final"), Log::flag(final.has_value())},
                                              {QStringLiteral("held_ms"), Log::ms(s->pressedAt)}});
    if (text.isEmpty()) {
        restoreBase(*s);
        show(Message::empty);
        co_return;
    }
    if (!m_barShown()) {
        Log::event(QStringLiteral("voice_bar_gone"));
        restoreBase(*s);
        show(Message::barGone);
        co_return;
    }
    m_model->setSourceFromVoice(joined, true);
    m_model->commit();
    const double t1 = now();
    while (m_model->source() == joined && now() - t1 < m_parts.fillWait) {
        co_await sleepFor(0.05);
        if (life.expired()) co_return;
    }
}

void VoiceController::restoreBase(Session& s) {
    if (s.written && m_model->source() == *s.written && *s.written != s.base) m_model->setSource(s.base);
}

void VoiceController::drop(Session& s) {
    if (s.ticker) s.ticker->cancel();
    if (s.audio) s.audio->stop();
    if (s.engine) s.engine->cancel();
    if (isCurrent(s)) {
        session.reset();
        m_model->setVoiceListening(false);
    }
}
