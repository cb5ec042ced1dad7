// The language packs of the input bar's pair: availability checks, the
// daily offer of a missing pack, and warming the engine of a usable one.

#include <QLocale>
#include <QPointer>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Text/LanguageDetect.h"

QString InputModel::pairKey() const { return m_sourceID + QStringLiteral("→") + foreign(); }

QString InputModel::day(const QDateTime& date) {
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd"));
}

std::optional<bool> InputModel::localPackInstalled() const {
    if (!m_pack || m_pack->pair != pairKey()) return std::nullopt;
    return m_pack->availability.status == Platform::PackStatus::installed;
}

std::optional<bool> InputModel::localBackPackInstalled() const {
    if (!m_pack || m_pack->pair != pairKey()) return std::nullopt;
    return m_pack->back && m_pack->back->status == Platform::PackStatus::installed;
}

void InputModel::checkLanguagePack(const QString& source, const QString& foreign, std::function<void()> then) {
    const QString pair = source + QStringLiteral("→") + foreign;
    const int id = ++m_packCheckID;
    // One language on both sides: nothing to check (an older check no
    // longer matches the pair and counts as unknown).
    if (LanguageDetect::key(source) == LanguageDetect::key(foreign)) return;

    auto check = [](QPointer<InputModel> self, QString pair, int id, QString source, QString foreign,
                    std::function<void()> then) -> Task<void> {
        co_await sleepFor(0); // never inside the caller's own step
        if (!self) co_return;
        auto ask = self->languagePack;
        const Platform::PackAvailability there = co_await ask(source, foreign);
        if (!self) co_return;
        const Platform::PackAvailability back = co_await ask(foreign, source);
        // Only the last check started may store its result.
        if (!self || pair != self->pairKey() || id != self->m_packCheckID) co_return;
        self->storePack(PackCheck{pair, there, back});
        if (then) then();
    };
    detach(check(QPointer<InputModel>(this), pair, id, source, foreign, std::move(then)));
}

void InputModel::storePack(PackCheck check) {
    const bool installed = check.availability.status == Platform::PackStatus::installed;
    const QString source = m_sourceID;
    setPack(std::move(check));
    if (installed) {
        m_downloadOffer.clear();
        // A pair that became usable while the bar is in use.
        if (m_warmWanted) warmUp(source, foreign());
    }
}

void InputModel::warmLocal() {
    m_warmWanted = true;
    if (localPackInstalled() == true) warmUp(m_sourceID, foreign());
}

void InputModel::warmUp(const QString& source, const QString& target) {
    // The engine rests after minutes without a text; a warm-up within the
    // last minute left it ready, and each arming of the bar need not send
    // another.
    constexpr double kWarmAgainSeconds = 60;
    const QString pair = source + QStringLiteral("→") + target;
    const double now = Platform::clock().monotonic();
    if (const auto it = m_warmedAt.constFind(pair); it != m_warmedAt.cend() && now - *it < kWarmAgainSeconds) return;
    m_warmedAt.insert(pair, now);
    detach(sessionFor(source, target)->prepareTranslation());
}

void InputModel::offerOrDefer(const QString& text) {
    const QString today = day(now());
    const QString pair = pairKey();
    const bool commitWaits = m_pendingCommit == text;

    // Offered today already: no session; look again whether the pack has
    // come meanwhile.
    if (m_prefs->downloadAskedDay(pair) == today && !commitWaits) {
        if (m_downloadSkippedFor != text) Log::event(QStringLiteral("local_download_skipped"));
        setDownloadSkippedFor(text);
        QPointer<InputModel> self = this;
        checkLanguagePack(m_sourceID, foreign(), [self, text] {
            if (self && self->m_pendingText == text && self->localPackInstalled() == true)
                self->requestTranslation(text);
        });
        return;
    }
    setDownloadSkippedFor(QString());
    m_downloadPromptTask.cancel();
    if (commitWaits) {
        m_prefs->setDownloadAskedDay(today, pair);
        startLocalSession();
        return;
    }
    // A little later, unless an online translation of the text shows by then.
    m_downloadPromptTask = after(timing.downloadPrompt, [text, pair, today](InputModel& model) {
        if (model.m_pendingText != text || model.pairKey() != pair) return;
        if (model.m_showingOnline && model.m_translatedFor == text) return;
        model.m_prefs->setDownloadAskedDay(today, pair);
        model.startLocalSession();
    });
}

QString InputModel::installNotice(const QString& package) {
    return tr_("InputBar", "input.notice.installPack", "本机翻译需要先安装语言包：%1").arg(package);
}

void InputModel::offerPackage(const QString& package) {
    if (package.isEmpty()) return;
    m_downloadOffer = package;
    setNotice(installNotice(package));
    Q_EMIT downloadOffered(package);
}
