/*
 * Builds the general settings page and keeps its controls in step with what is stored. A change by
 * the user is written to Prefs, and the Prefs signals lead back to follow, which sets the controls
 * with their signals blocked so that showing a value never writes it. Login start takes another
 * path: LaunchAtLoginToggle asks a callback for the state and asks again after each attempt to
 * change it. Callbacks in SettingsDeps may be empty; each is tested before it is called.
 */
#include "Zephlet/Settings/GeneralPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Settings/FillLinger.h"
#include "Zephlet/Settings/KeepAlive.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/PageWidgets.h"

namespace {
// Must not be empty, because pick ignores an item whose data is an empty string.
const QString kSystem = QStringLiteral("system");
// Shared by the slider and the row of end labels, so that the labels line up with the slider's
// ends.
constexpr int kSliderWidth = 180;
} // namespace

// A switch with a warning line under it, which starts with the error text handed in, if there is
// one. The closing reread blocks signals, so building the widget never changes the login setting.
LaunchAtLoginToggle::LaunchAtLoginToggle(SettingsDeps deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)) {
    QVBoxLayout* rows = SettingsForm::column(this, 4);
    m_switch = new QCheckBox(tr_("Settings", "settings.launchAtLogin", "开机时自动打开"), this);
    rows->addWidget(m_switch);
    m_error = new WarningText(m_deps.launchAtLoginError, this);
    m_error->setVisible(!m_deps.launchAtLoginError.isEmpty());
    rows->addWidget(m_error);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { set(on); });
    // Passing this as the context ends the connection with the widget, which matters because the
    // notifier is a shared object.
    connect(&KeepAlive::Notifier::shared(), &KeepAlive::Notifier::changed, this, [this] { reread(); });
    reread();
}

// Shows the state the callback reports, or off when there is no callback. Without the blocker, a
// correction of the switch would emit toggled and run set again.
void LaunchAtLoginToggle::reread() {
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_deps.launchAtLogin && m_deps.launchAtLogin());
}

// Tries the change, shows or clears the error, then sets the switch from the reported state and
// not from the request. If turning it on fails and the callback still reports off, the switch goes
// back to off.
void LaunchAtLoginToggle::set(bool on) {
    // A missing setter counts as no failure; the reread below then puts the switch back to the
    // reported state.
    const std::optional<DomainError> failure = m_deps.setLaunchAtLogin ? m_deps.setLaunchAtLogin(on) : std::nullopt;
    if (failure) {
        // The agent is a systemd user service, or an autostart entry where
        // no user manager runs.
        m_error->setText(tr_("Settings", "settings.launchAtLogin.error.linux",
                             "没设成功：登录时启动的服务没能设好（没有用户服务管理器，或自启动文件夹写不进去）"));
        Log::event(QStringLiteral("launch_at_login_error"), {{QStringLiteral("error"), Log::error(*failure)}});
    } else {
        m_error->setText(QString());
    }
    m_error->setVisible(failure.has_value());
    reread();
    // Logged after the reread, so the event carries the state that resulted: a failed attempt to
    // turn it on is logged as off.
    Log::event(QStringLiteral("launch_at_login"), {{QStringLiteral("on"), Log::flag(m_switch->isChecked())}});
}

// The state may have changed while the widget was hidden, so it is read again at each showing.
void LaunchAtLoginToggle::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reread();
}

// A slider whose positions are indexes into the allowed times, with the current time beside it and
// the two extreme times below. It keeps a reference to the preferences, which must outlive the
// row.
FillLingerRow::FillLingerRow(Prefs& prefs, QWidget* parent) : QWidget(parent), m_prefs(prefs) {
    const QLocale& locale = InputModel::uiLocale();
    QVBoxLayout* rows = SettingsForm::column(this, 2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_slider = new QSlider(Qt::Horizontal, this);
    // The last position is the count less one: five steps would give 0 to 4.
    m_slider->setRange(0, int(Prefs::fillLingerSteps().size()) - 1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setFixedWidth(kSliderWidth);
    m_slider->setAccessibleName(tr_("Settings", "settings.fillLinger", "填入后翻译条停留"));
    line->addWidget(m_slider);
    m_value = new QLabel(this);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as the widest of the step texts, so the slider never moves.
    int widest = 0;
    const QFontMetrics metrics(m_value->font());
    for (double step : Prefs::fillLingerSteps())
        widest = std::max(widest, metrics.horizontalAdvance(FillLinger::text(step, locale)));
    m_value->setFixedWidth(widest + 2);
    line->addWidget(m_value);
    rows->addLayout(line);
    auto* ends = new QWidget(this);
    ends->setFixedWidth(kSliderWidth);
    auto* endRow = new QHBoxLayout(ends);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->setSpacing(8);
    endRow->addWidget(SettingsForm::secondaryLabel(FillLinger::text(0, locale), ends));
    endRow->addStretch(1);
    endRow->addWidget(SettingsForm::secondaryLabel(FillLinger::text(Prefs::fillLingerSteps().last(), locale), ends));
    rows->addWidget(ends);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        const double seconds = FillLinger::secondsAt(position);
        // Skips the write when the position stands for the time already stored.
        if (m_prefs.fillLinger() != seconds) m_prefs.setFillLinger(seconds);
    });
    connect(&prefs, &Prefs::fillLingerChanged, this, [this] { follow(); });
    // Connecting delivers no first value, so the controls are filled here.
    follow();
}

void FillLingerRow::follow() {
    const double stored = m_prefs.fillLinger();
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(FillLinger::position(stored));
    }
    const QString text = FillLinger::text(FillLinger::shown(stored), InputModel::uiLocale());
    m_value->setText(text);
    // Gives assistive tools the time in words, as the slider's own value is only an index.
    m_slider->setAccessibleDescription(text);
}

// Adds the rows from top to bottom and calls follow last, since follow uses the language box, the
// restart note and the analytics switch.
GeneralPage::GeneralPage(Prefs& prefs, SettingsDeps deps, QWidget* parent)
    : QWidget(parent), m_prefs(prefs), m_deps(std::move(deps)) {
    QVBoxLayout* column = SettingsForm::setUpPage(this, 6);

    auto* section = new FormSection(tr_("Settings", "settings.section.general", "通用"), this);
    // Takes the member, because the parameter was moved from in the initialiser list.
    m_launch = new LaunchAtLoginToggle(m_deps);
    section->addRow(m_launch);
    // No update rows: they show only while an update framework runs, and
    // none ships on this desktop.
    m_linger = new FillLingerRow(prefs);
    section->addLabelledRow(tr_("Settings", "settings.fillLinger", "填入后翻译条停留"), QString(), m_linger);

    m_language = new QComboBox;
    // Added first, as follow falls back to index 0 for a language it does not find.
    m_language->addItem(tr_("Settings", "settings.uiLanguage.system", "跟随系统"), kSystem);
    for (const UILanguage::Language& language : UILanguage::languages())
        m_language->addItem(language.name, language.code);
    auto* languageRow = new QWidget;
    QVBoxLayout* languageLines = SettingsForm::column(languageRow, 2);
    auto* languageLine = new QHBoxLayout;
    auto* languageLabel = new QLabel(tr_("Settings", "settings.uiLanguage", "界面语言"), languageRow);
    languageLabel->setTextFormat(Qt::PlainText);
    languageLine->addWidget(languageLabel, 1);
    m_language->setParent(languageRow);
    languageLine->addWidget(m_language);
    languageLines->addLayout(languageLine);
    m_restart = SettingsForm::secondaryLabel(tr_("Settings", "settings.uiLanguage.restart", "重新打开 Zephlet 后生效"),
                                             languageRow);
    languageLines->addWidget(m_restart);
    section->addRow(languageRow);
    // Qt emits activated only for a choice by the user, so setting the index in code never reaches
    // pick.
    connect(m_language, qOverload<int>(&QComboBox::activated), this, [this](int index) { pick(index); });
    connect(&prefs, &Prefs::uiLanguageChanged, this, [this] { follow(); });

    // Asked once, while the page is built. Without analytics there is no switch, and follow tests
    // the pointer for that reason.
    if (m_deps.analyticsAvailable && m_deps.analyticsAvailable()) {
        m_analytics = new QCheckBox(tr_("Settings", "settings.analytics", "发送匿名使用统计"));
        section->addRow(m_analytics);
        connect(m_analytics, &QCheckBox::toggled, this, [this](bool on) {
            // Leaves without writing or logging when the switch merely matches what is stored.
            if (m_prefs.analyticsEnabled() == on) return;
            m_prefs.setAnalyticsEnabled(on);
            Log::event(QStringLiteral("analytics_toggled"), {{QStringLiteral("on"), Log::flag(on)}});
        });
        connect(&prefs, &Prefs::analyticsEnabledChanged, this, [this] { follow(); });
    }

    auto* feedbackRow = new QWidget;
    auto* feedbackLine = new QHBoxLayout(feedbackRow);
    feedbackLine->setContentsMargins(0, 0, 0, 0);
    feedbackLine->addStretch(1);
    m_feedback = new QPushButton(tr_("Settings", "menu.feedback", "发送反馈…"), feedbackRow);
    feedbackLine->addWidget(m_feedback);
    section->addRow(feedbackRow);
    connect(m_feedback, &QPushButton::clicked, this, [this] {
        if (m_deps.sendFeedback) m_deps.sendFeedback();
    });
    column->addWidget(section);

    // The section's footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(4, 0, 4, 0);
    m_acknowledgements =
        new QPushButton(tr_("Settings", "settings.acknowledgements", "开源声明") + QStringLiteral("…"), this);
    m_acknowledgements->setFlat(true);
    footer->addWidget(m_acknowledgements);
    footer->addStretch(1);
    column->addLayout(footer);
    connect(m_acknowledgements, &QPushButton::clicked, this, [this] {
        if (m_deps.showAcknowledgements) m_deps.showAcknowledgements();
    });
    column->addStretch(1);
    follow();
}

// Serves the signals of both preferences, so each call refreshes the language box, the restart
// note and the analytics switch together.
void GeneralPage::follow() {
    const QString stored = m_prefs.uiLanguage();
    // A stored language outside the table shows as following the system;
    // nothing is written for it.
    const int index = m_language->findData(stored);
    {
        const QSignalBlocker quiet(m_language);
        // findData answers -1 for an unknown code, which would leave the box blank if passed on.
        m_language->setCurrentIndex(index >= 0 ? index : 0);
    }
    // Compared with the language the program started in, so choosing another one and then going
    // back hides the note again.
    m_restart->setVisible(stored != m_deps.uiLanguageAtLaunch);
    if (m_analytics) {
        const QSignalBlocker quiet(m_analytics);
        m_analytics->setChecked(m_prefs.analyticsEnabled());
    }
}

// Stores the chosen language and asks for a relaunch only if it differs from the one at launch.
// Started in "en", a choice of "ja" is stored and asks for a relaunch; returning to "en" is stored
// without asking.
void GeneralPage::pick(int index) {
    const QString code = m_language->itemData(index).toString();
    if (code.isEmpty() || code == m_prefs.uiLanguage()) return;
    // Stored before the relaunch is requested, so that the next start can read the new choice.
    m_prefs.setUILanguage(code);
    if (code != m_deps.uiLanguageAtLaunch && m_deps.relaunchForUILanguage) m_deps.relaunchForUILanguage();
}
