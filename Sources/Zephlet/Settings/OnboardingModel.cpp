#include "Zephlet/Settings/OnboardingModel.h"

#include <unicode/locid.h>

#include "Platform/PackageInstaller.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Text/TranslationText.h"

namespace {

icu::Locale maximal(const QString& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
    if (U_FAILURE(status)) return icu::Locale::getRoot();
    status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
    return locale;
}

bool sameLanguage(const icu::Locale& a, const icu::Locale& b) {
    return qstrcmp(a.getLanguage(), b.getLanguage()) == 0 && qstrcmp(a.getScript(), b.getScript()) == 0 &&
           qstrcmp(a.getCountry(), b.getCountry()) == 0;
}

struct Sample {
    const char* key;
    const char* sentence;
};

const Sample kSamples[] = {
    {"zh-Hans", "你好，这个包裹明天发货"},
    {"zh-Hant", "你好，這個包裹明天出貨"},
    {"en", "Hi, your package ships tomorrow"},
    {"ja", "こんにちは、荷物は明日発送します"},
    {"ko", "안녕하세요, 소포는 내일 발송됩니다"},
    {"es", "Hola, tu paquete se envía mañana"},
    {"fr", "Bonjour, votre colis part demain"},
    {"de", "Hallo, Ihr Paket wird morgen verschickt"},
    {"pt", "Olá, seu pacote será enviado amanhã"},
    {"ru", "Здравствуйте, посылка будет отправлена завтра"},
};

QString trimmed(const QString& text) { return text.trimmed(); }

bool sharedOnlineOn() { return OnlineTranslation::shared().hasProvider() && Prefs::shared().onlineTranslation() == true; }

Task<std::optional<QString>> sharedRemote(QString text, QString from, QString to) {
    const OnlineTranslation::Sentence result =
        co_await OnlineTranslation::shared().translateSentence(text, from, to, Tone::chat, UserGlossary::empty());
    if (result.kind() == OnlineTranslation::Sentence::Kind::failed) co_return std::nullopt;
    co_return result.text();
}

} // namespace

QString TryHint::message() const {
    const QString later = tr_("InputBar", "input.status.online.later", "联网翻译暂时不可用，稍后再试");
    const QString joiner = QStringLiteral(" \u00B7 ");
    // Nothing on this system downloads a pack by itself: the hint names the
    // package the window is about to install, or the one to install by
    // hand once that did not happen.
    const QString install =
        package.isEmpty() ? tr_("InputBar", "input.status.needsPack", "本机翻译这对语言要先安装它的语言包")
                          : tr_("InputBar", "input.notice.installPack", "本机翻译需要先安装语言包：%1").arg(package);
    switch (kind) {
    case Kind::download:
        if (online) return later + joiner + install;
        if (dismissed || package.isEmpty()) return install;
        return tr_("Settings", "onboarding.try.installsPack",
                   "第一次用这对语言：Zephlet 会安装它的语言包 %1，桌面可能会先请你输入密码")
            .arg(package);
    case Kind::onlineOnly:
        if (online) return tr_("InputBar", "input.status.onlineOnly", "这对语言要联网才能翻") + joiner + later;
        // Without a relay no switch in Settings turns online translation on.
        if (!onlineExists) return tr_("InputBar", "input.status.unsupported", "这对语言暂不支持");
        return tr_("InputBar", "input.status.onlineOnlyOff", "这对语言要联网才能翻，可以在设置里打开联网翻译");
    case Kind::failed: return online ? later : tr_("InputBar", "input.status.error", "翻译出错");
    }
    return {};
}

QString OnboardingModel::name(Step step) {
    switch (step) {
    case Step::tryTranslate: return QStringLiteral("tryTranslate");
    case Step::accessibility: return QStringLiteral("accessibility");
    case Step::ready: return QStringLiteral("ready");
    case Step::done: return QStringLiteral("done");
    }
    return {};
}

OnboardingModel::OnboardingModel(Step step, bool trustedNow, bool asksOnline, bool asksAnalytics)
    : sample(sampleSentence(Prefs::shared().nativeLanguage())), trusted(trustedNow),
      m_step(trustedNow && step == Step::accessibility ? Step::ready : step), m_asksOnline(asksOnline),
      m_asksAnalytics(asksAnalytics), m_startedAt(Platform::clock().monotonic()) {
    onlineOn = sharedOnlineOn;
    onlineExists = [] { return OnlineTranslation::shared().hasProvider(); };
    translateRemote = sharedRemote;
}

OnboardingModel::~OnboardingModel() {
    *m_alive = false;
    m_autoNext.cancel();
    m_sampleToken.cancel();
}

QString OnboardingModel::sampleSentence(const QString& language) {
    if (language.trimmed().isEmpty()) return {};
    const icu::Locale wanted = maximal(language);
    for (const Sample& sample : kSamples)
        if (sameLanguage(maximal(QString::fromUtf8(sample.key)), wanted)) return QString::fromUtf8(sample.sentence);
    const QByteArray bare = wanted.getLanguage();
    for (const Sample& sample : kSamples)
        if (!bare.isEmpty() && bare == sample.key) return QString::fromUtf8(sample.sentence);
    return {};
}

void OnboardingModel::setStep(Step step) {
    if (step == m_step) return;
    m_step = step;
    onStep(step);
    onChange();
}

bool OnboardingModel::choicesMade() const {
    return (!m_asksOnline || m_onlineChoice) && (!m_asksAnalytics || m_analyticsChoice);
}

void OnboardingModel::next() {
    if (!choicesMade()) return;
    if (m_step == Step::tryTranslate) setStep(trusted ? Step::ready : Step::accessibility);
    else if (m_step == Step::accessibility && trusted) setStep(Step::ready);
    Log::event(QStringLiteral("onboarding_step"), {{QStringLiteral("step"), name(m_step)}});
}

void OnboardingModel::finish() {
    if (m_step != Step::ready) return;
    setStep(Step::done);
    Log::event(QStringLiteral("onboarding_step"), {{QStringLiteral("step"), name(Step::done)}});
    onFinish();
}

void OnboardingModel::filled(const QString& method) {
    if (m_step == Step::ready && (method == QStringLiteral("direct") || method == QStringLiteral("paste"))) finish();
}

void OnboardingModel::chooseOnline(bool online) {
    m_onlineChoice = online;
    Prefs::shared().setOnlineTranslation(online);
    Log::event(QStringLiteral("online_choice"),
               {{QStringLiteral("online"), Log::flag(online)}, {QStringLiteral("where"), QStringLiteral("onboarding")}});
    onChange();
    translateSample();
    scheduleAutoNext(kAutoNextSeconds);
}

void OnboardingModel::chooseAnalytics(bool on) {
    m_analyticsChoice = on;
    Prefs::shared().setAnalyticsEnabled(on);
    Log::event(QStringLiteral("analytics_choice"), {{QStringLiteral("on"), Log::flag(on)}});
    onChange();
    scheduleAutoNext(kAutoNextSeconds);
}

void OnboardingModel::scheduleAutoNext(double seconds) {
    if (m_step != Step::tryTranslate || !choicesMade() || m_translated.isEmpty() || m_autoNextScheduled) return;
    m_autoNextScheduled = true;
    // Scheduled once per model: a later translation shown never adds a
    // second advance.
    m_autoNext = Platform::scheduler().after(seconds, [this, alive = m_alive] {
        if (!*alive || m_step != Step::tryTranslate) return;
        Log::event(QStringLiteral("onboarding_auto_next"));
        next();
    });
}


void OnboardingModel::translateSample() {
    if (m_asksOnline && !m_onlineChoice) return;
    m_sampleToken.cancel();
    m_sampleToken = CancelToken();
    detach(runSample(m_sampleToken));
}

Task<void> OnboardingModel::runSample(CancelToken token) {
    const QString source = Prefs::shared().nativeLanguage();
    const QString target = Prefs::shared().foreignLanguage();
    const Platform::PackAvailability availability = co_await Platform::translation().status(source, target);
    token.throwIfCancelled();
    m_pairStatus = availability.status;
    m_package = availability.package;
    const bool online = onlineOn();
    if (online && availability.status != Platform::PackStatus::installed) {
        Log::event(QStringLiteral("local_deferred"), {{QStringLiteral("where"), QStringLiteral("onboarding")}});
        if (co_await translateOnline(token)) {
            m_tryHint.reset();
            onChange();
            co_return;
        }
        token.throwIfCancelled();
    }
    if (availability.status == Platform::PackStatus::supported) {
        m_tryHint = TryHint{TryHint::Kind::download, online, false, m_package};
        onChange();
        co_await sleepFor(downloadPromptDelay, token);
    }
    const std::optional<QString> local = co_await runLocal(token);
    token.throwIfCancelled();
    localFinished(local);
    const bool onlineResult = co_await translateOnline(token);
    token.throwIfCancelled();
    finished(local, onlineResult);
}

Task<std::optional<QString>> OnboardingModel::runLocal(CancelToken token) {
    const QString text = trimmed(sample);
    if (text.isEmpty()) co_return std::nullopt;
    const QString source = Prefs::shared().nativeLanguage();
    const QString target = Prefs::shared().foreignLanguage();
    std::optional<QString> result;
    try {
        if (m_pairStatus == Platform::PackStatus::supported && !m_package.isEmpty()) {
            // The desktop asks for the administrator's password; a refusal
            // leaves the pair uninstalled.
            const QStringList packages{m_package};
            co_await Platform::packageInstaller().install(packages);
            token.throwIfCancelled();
            m_pairStatus = Platform::PackStatus::installed;
        }
        const std::shared_ptr<Platform::TranslationSession> session = Platform::translation().session(source, target);
        const Platform::TranslationResponse response = co_await session->translate(text);
        result = response.targetText;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        result.reset();
    }
    co_return result;
}

void OnboardingModel::localFinished(const std::optional<QString>& text) {
    if (text) {
        m_translated = TranslationText::tidy(*text, Prefs::shared().foreignLanguage());
        m_tryHint.reset();
        onChange();
        scheduleAutoNext(kAutoNextSeconds);
    } else if (m_tryHint && !m_tryHint->dismissed) {
        m_tryHint->dismissed = true;
        onChange();
    }
}

void OnboardingModel::finished(const std::optional<QString>& local, bool online) {
    if (online) {
        m_tryHint.reset();
        onChange();
        return;
    }
    if (!local && !m_tryHint) {
        const TryHint::Kind kind = m_pairStatus == Platform::PackStatus::unsupported ? TryHint::Kind::onlineOnly
                                                                                     : TryHint::Kind::failed;
        m_tryHint = TryHint{kind, onlineOn(), false, {}, onlineExists()};
        onChange();
    }
}

Task<bool> OnboardingModel::translateOnline(CancelToken token) {
    const QString text = trimmed(sample);
    if (text.isEmpty() || !onlineOn()) co_return false;
    const QString target = Prefs::shared().foreignLanguage();
    const std::optional<QString> result = co_await translateRemote(text, Prefs::shared().nativeLanguage(), target);
    token.throwIfCancelled();
    if (!result) co_return false;
    // A late answer for an older sample still counts as received.
    if (trimmed(sample) == text && onlineOn()) {
        m_translated = TranslationText::tidy(*result, target);
        onChange();
        scheduleAutoNext(kAutoNextSeconds);
    }
    co_return true;
}
