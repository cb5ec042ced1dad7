#include "Zephlet/Settings/TranslatePage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineLimits.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Settings/LanguagePairSection.h"
#include "Zephlet/Settings/SettingsForm.h"

namespace {

qint64 dailyLimit(const OnlineUsage& usage) {
    const auto current = usage.current();
    return current ? current->limit : usage.daily();
}

} // namespace

QString TranslatePage::usageText(qint64 used, qint64 limit) {
    return L10n::format(tr_("Online", "settings.online.usageValue", "%lld / %lld 字"),
                        {L10n::number(used), L10n::number(limit)});
}

TranslatePage::TranslatePage(Prefs& prefs, OnlineTranslation& online, LocalPackModel* pack, QWidget* parent)
    : QWidget(parent), m_prefs(prefs), m_onlineTranslation(online) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(18);
    setFixedWidth(SettingsForm::kWidth);

    m_languages = new LanguagePairSection(prefs, pack, this);
    column->addWidget(m_languages);

    auto* section = new FormSection(tr_("Online", "settings.section.translation", "翻译"), this);
    if (online.hasProvider()) {
        auto* group = new QWidget;
        auto* rows = new QVBoxLayout(group);
        rows->setContentsMargins(0, 6, 0, 6);
        rows->setSpacing(4);
        m_online = new QCheckBox(tr_("Online", "settings.online", "联网翻译（推荐）"), group);
        rows->addWidget(m_online);
        m_onlineNote = SettingsForm::secondaryLabel(QString(), group);
        rows->addWidget(m_onlineNote);
        m_usageRow = new QWidget(group);
        auto* usage = new QHBoxLayout(m_usageRow);
        usage->setContentsMargins(0, 4, 0, 0);
        usage->addWidget(new QLabel(tr_("Online", "settings.online.usage", "今天已用"), m_usageRow), 1);
        m_usageValue = new QLabel(m_usageRow);
        m_usageValue->setTextFormat(Qt::PlainText);
        usage->addWidget(m_usageValue);
        rows->addWidget(m_usageRow);
        m_reduced = SettingsForm::secondaryLabel(QString(), group);
        rows->addWidget(m_reduced);
        section->addRow(group);

        connect(m_online, &QCheckBox::toggled, this, [this](bool on) {
            if (m_prefs.onlineTranslation() == std::optional<bool>(on)) return;
            m_prefs.setOnlineTranslation(on);
            Log::event(QStringLiteral("online_toggled"), {{QStringLiteral("on"), Log::flag(on)}});
        });
        connect(&prefs, &Prefs::onlineTranslationChanged, this, [this] { follow(); });
        connect(&online.usage(), &OnlineUsage::usedTodayChanged, this, [this] { follow(); });
        connect(&online.usage(), &OnlineUsage::serverChanged, this, [this] { follow(); });
    }
    m_back = new QCheckBox(tr_("Settings", "settings.backTranslation", "回译：在译文下面翻回我的语言"));
    section->addRow(m_back);
    m_back->setChecked(prefs.backTranslation());
    connect(m_back, &QCheckBox::toggled, this, [this](bool on) { m_prefs.setBackTranslation(on); });
    connect(&prefs, &Prefs::backTranslationChanged, this, [this] { m_back->setChecked(m_prefs.backTranslation()); });
    column->addWidget(section);
    column->addStretch(1);
    follow();
}

void TranslatePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_onlineTranslation.hasProvider()) m_onlineTranslation.usage().refresh();
}

void TranslatePage::follow() {
    if (!m_online) return;
    const bool on = m_prefs.onlineTranslation().value_or(false);
    {
        const QSignalBlocker quiet(m_online);
        m_online->setChecked(on);
    }
    if (on) {
        m_onlineNote->setText(tr_("Online", "settings.online.on",
                                  "用 %@ 的 AI 翻译；只送当前这一句，邮箱、网址等先换成记号留在本机，Zephlet "
                                  "不保存内容。没网时自动用本机。")
                                  .replace(QStringLiteral("%@"), m_onlineTranslation.serviceName()));
    } else {
        // On this desktop the device translates with Apertium.
        m_onlineNote->setText(tr_("Online", "settings.online.off.linux",
                                  "只用本机的 Apertium 翻译，你的字一个都不发出去。"));
    }
    m_usageRow->setVisible(on);
    const OnlineUsage& usage = m_onlineTranslation.usage();
    const qint64 limit = dailyLimit(usage);
    m_usageValue->setText(usageText(usage.usedToday(), limit));
    const auto current = usage.current();
    const bool reduced = on && current && current->reduced;
    m_reduced->setVisible(reduced);
    if (reduced)
        m_reduced->setText(tr_("Online", "settings.usage.reduced", "本月的联网翻译额度用完了，本月剩下的日子每天最多 %@字")
                               .replace(QStringLiteral("%@"), OnlineLimits::charCount(limit)));
}
