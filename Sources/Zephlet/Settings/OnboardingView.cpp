#include "Zephlet/Settings/OnboardingView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Platform/AccessibilitySupport.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineChoiceView.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Settings/GeneralPage.h"
#include "Zephlet/Settings/OnboardingModel.h"
#include "Zephlet/Settings/OnboardingWidgets.h"
#include "Zephlet/Settings/SettingsDeps.h"
#include "Zephlet/Text/LanguageOptions.h"
#include "Zephlet/Views/EqualWidthHStack.h"

namespace {

using Step = OnboardingModel::Step;

QFont sized(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* secondary(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

OnboardingView::OnboardingView(OnboardingModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* main = new QWidget(this);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(36, 8, 36, 20);
    mainLayout->setSpacing(0);
    m_icon = new QLabel(main);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedHeight(64);
    mainLayout->addWidget(m_icon);
    mainLayout->addSpacing(12);
    m_title = new QLabel(main);
    m_title->setFont(sized(font(), 20, true));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    // A wrapped label centred by the layout would get only its one-line
    // width: it keeps the title's full measure instead.
    m_title->setFixedWidth(470);
    mainLayout->addWidget(m_title, 0, Qt::AlignHCenter);
    mainLayout->addSpacing(8);
    m_notice = secondary(tr_("Settings", "onboarding.accessibility.body", "只在Zephlet开着时用，打的字不保存。"), main);
    m_notice->setAlignment(Qt::AlignCenter);
    mainLayout->addWidget(m_notice);
    mainLayout->addSpacing(18);
    m_pages = new QStackedWidget(main);
    m_pages->addWidget(makeTryPage());
    m_pages->addWidget(makeAccessPage());
    mainLayout->addWidget(m_pages, 1);
    layout->addWidget(main, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    footer->setSpacing(12);
    m_later = new QPushButton(tr_("Settings", "onboarding.later", "以后再说"), this);
    m_later->setFlat(true);
    // Hidden on the ready step, it still holds its share so the dots stay
    // in the middle.
    QSizePolicy keep = m_later->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_later->setSizePolicy(keep);
    m_dots = new StepDots(0, this);
    m_next = new QPushButton(this);
    m_next->setDefault(true);
    // Hidden while the accessibility page waits, it too keeps its share:
    // the dots stay in the middle, never at the footer's edge.
    QSizePolicy keepNext = m_next->sizePolicy();
    keepNext.setRetainSizeWhenHidden(true);
    m_next->setSizePolicy(keepNext);
    footer->addWidget(m_later, 1, Qt::AlignLeft);
    footer->addWidget(m_dots, 0, Qt::AlignCenter);
    footer->addWidget(m_next, 1, Qt::AlignRight);
    layout->addLayout(footer);

    connect(m_later, &QPushButton::clicked, this, [this] { m_model.onClose(); });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_model.step() == Step::tryTranslate) m_model.next();
        else m_model.finish();
    });
    refresh();
}

QWidget* OnboardingView::makeTryPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_onlineQuestion = new QWidget(page);
    auto* question = new QVBoxLayout(m_onlineQuestion);
    question->setContentsMargins(0, 0, 0, 14);
    question->setSpacing(8);
    auto* heading = new QLabel(tr_("Online", "choice.title", "翻译用哪种方式？"), m_onlineQuestion);
    heading->setFont(sized(font(), 14, true));
    question->addWidget(heading);
    question->addWidget(new OnlineChoiceCards(OnlineTranslation::shared().serviceName(), m_model.onlineChoice(),
                                              [this](bool online) { m_model.chooseOnline(online); }, m_onlineQuestion));
    layout->addWidget(m_onlineQuestion);

    auto* box = new OnboardingBox(page);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    auto* input = new QHBoxLayout;
    input->setContentsMargins(12, 12, 12, 12);
    input->setSpacing(10);
    m_sample = new QLineEdit(m_model.sample, box);
    m_translate = new QPushButton(tr_("Settings", "onboarding.translate.button", "翻译"), box);
    input->addWidget(m_sample, 1);
    input->addWidget(m_translate);
    boxLayout->addLayout(input);
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    boxLayout->addWidget(line);
    auto* output = new QHBoxLayout;
    output->setContentsMargins(12, 12, 12, 12);
    output->setSpacing(10);
    m_output = new QLabel(box);
    m_output->setWordWrap(true);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_download = new QPushButton(tr_("Settings", "settings.localPack.download", "下载"), box);
    m_targetName = secondary(QString(), box);
    m_targetName->setWordWrap(false);
    output->addWidget(m_output, 1, Qt::AlignTop);
    output->addWidget(m_download, 0, Qt::AlignTop);
    output->addWidget(m_targetName, 0, Qt::AlignTop);
    boxLayout->addLayout(output);
    layout->addWidget(box);

    m_analytics = new QWidget(page);
    m_analyticsQuestion = new QLabel(tr_("Settings", "onboarding.analytics.title", "发匿名使用统计，帮我们改进吗？"),
                                     m_analytics);
    m_analyticsQuestion->setFont(sized(font(), 14, true));
    m_analyticsQuestion->setWordWrap(true);
    m_yes = new QPushButton(tr_("Settings", "onboarding.analytics.yes", "发送"), m_analytics);
    m_no = new QPushButton(tr_("Settings", "onboarding.analytics.no", "不发送"), m_analytics);
    for (QPushButton* answer : {m_yes, m_no}) answer->setCheckable(true);
    layOutAnalytics();
    layout->addSpacing(16);
    layout->addWidget(m_analytics);
    layout->addStretch(1);

    auto translate = [this] {
        m_model.sample = m_sample->text();
        m_model.translateSample();
    };
    connect(m_sample, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.sample = text; });
    connect(m_sample, &QLineEdit::returnPressed, this, translate);
    connect(m_translate, &QPushButton::clicked, this, translate);
    connect(m_download, &QPushButton::clicked, this, [this] {
        Log::event(QStringLiteral("onboarding_download_local"));
        m_model.translateSample();
    });
    connect(m_yes, &QPushButton::clicked, this, [this] { m_model.chooseAnalytics(true); });
    connect(m_no, &QPushButton::clicked, this, [this] { m_model.chooseAnalytics(false); });
    return page;
}

void OnboardingView::layOutAnalytics() {
    // Wide: the question, then the two answers in equal columns; narrow:
    // the answers under the question.
    delete m_analyticsLayout;
    const bool wide = width() <= 0 || m_analyticsQuestion->sizeHint().width() + 12 +
                                              2 * std::max(m_yes->sizeHint().width(), m_no->sizeHint().width()) + 12 <=
                                          width() - 72;
    m_analyticsLayout = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(m_analytics))
                             : static_cast<QBoxLayout*>(new QVBoxLayout(m_analytics));
    m_analyticsLayout->setContentsMargins(0, 0, 0, 0);
    m_analyticsLayout->setSpacing(wide ? 12 : 8);
    m_analyticsLayout->addWidget(m_analyticsQuestion, wide ? 0 : 0);
    if (wide) m_analyticsLayout->addStretch(1);
    auto* answers = new EqualWidthHStack(12);
    answers->addWidget(m_yes);
    answers->addWidget(m_no);
    m_analyticsLayout->addLayout(answers);
    m_analytics->setProperty("wide", wide);
}

QWidget* OnboardingView::makeAccessPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AccessSettingsIllustration(page));
    layout->addSpacing(14);
    m_open = new QPushButton(tr_("Settings", "onboarding.accessibility.button.linux", "打开辅助技术支持"), page);
    m_open->setDefault(true);
    layout->addWidget(m_open, 0, Qt::AlignHCenter);
    m_missing = secondary(tr_("Settings", "onboarding.accessibility.missing.linux",
                              "这台电脑没有辅助技术支持（无障碍总线），请先安装 at-spi2-core 软件包，再重开 Zephlet"),
                          page);
    m_missing->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_missing);
    layout->addSpacing(10);
    m_waiting = new WaitingLabel(tr_("Settings", "onboarding.wait.access", "正在等你打开开关…"), page);
    layout->addWidget(m_waiting);

    m_ready = new QWidget(page);
    auto* ready = new QVBoxLayout(m_ready);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(6);
    auto* granted = new QLabel(QStringLiteral("✔ ") + tr_("Settings", "onboarding.access.granted", "已打开"), m_ready);
    granted->setFont(sized(font(), 14, true));
    granted->setAlignment(Qt::AlignCenter);
    ready->addWidget(granted);
    m_readyHint = secondary(QString(), m_ready);
    m_readyHint->setAlignment(Qt::AlignCenter);
    ready->addWidget(m_readyHint);
    auto* box = new OnboardingBox(m_ready);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    boxLayout->addWidget(new LaunchAtLoginToggle(SettingsDeps::make(), box));
    ready->addSpacing(8);
    ready->addWidget(box);
    layout->addWidget(m_ready);
    layout->addStretch(1);

    connect(m_open, &QPushButton::clicked, this, [this] {
        m_openedSettings = true;
        m_model.onOpenAccessibility();
        refresh();
    });
    return page;
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutAnalytics();
}

void OnboardingView::refresh() {
    const Step step = m_model.step();
    const bool tryPage = step == Step::tryTranslate;
    const bool ready = step == Step::ready || step == Step::done;
    m_title->setText(tryPage ? tr_("Settings", "onboarding.translate.title", "先试一句：打母语，看外语")
                             : tr_("Settings", "onboarding.accessibility.title.linux",
                                   "打开\"辅助技术支持\"，译文才能填进别的软件"));
    // Every line of the title: the window's layout alone would hold a
    // wrapped label to the height of its first layout.
    m_title->setMinimumHeight(m_title->heightForWidth(m_title->width()));
    m_icon->setPixmap(heroIcon(!tryPage, palette(), devicePixelRatioF()));
    m_notice->setVisible(!tryPage);
    m_pages->setCurrentIndex(tryPage ? 0 : 1);
    m_dots->setCurrent(tryPage ? 0 : 1);

    // Try-it page.
    m_onlineQuestion->setVisible(m_model.asksOnline());
    const bool unanswered = m_model.asksOnline() && !m_model.onlineChoice();
    m_translate->setEnabled(!unanswered);
    if (m_sample->text() != m_model.sample) m_sample->setText(m_model.sample);
    const std::optional<TryHint>& hint = m_model.tryHint();
    m_output->setForegroundRole(hint ? QPalette::PlaceholderText : QPalette::WindowText);
    m_output->setFont(sized(font(), hint ? font().pixelSize() : 15, false));
    // A single space keeps the row's height while nothing is translated.
    m_output->setText(hint ? hint->message() : (m_model.translated().isEmpty() ? QStringLiteral(" ") : m_model.translated()));
    m_download->setVisible(hint && hint->kind == TryHint::Kind::download && hint->dismissed);
    m_targetName->setText(LanguagePair::name(Prefs::shared().foreignLanguage(), true));
    m_analytics->setVisible(m_model.asksAnalytics());
    m_yes->setChecked(m_model.analyticsChoice() == true);
    m_no->setChecked(m_model.analyticsChoice() == false);

    // Accessibility page.
    const bool available = Platform::accessibilitySupport().accessibilityAvailable();
    m_open->setVisible(!ready && available);
    m_missing->setVisible(!ready && !available);
    m_waiting->setVisible(!ready && available && m_openedSettings);
    m_ready->setVisible(ready);
    const QString key = Prefs::shared().inputBarHotKey().displayString();
    m_readyHint->setText(tr_("Settings", "onboarding.ready.hint.linux", "Zephlet已启用，按 %1 或在托盘图标的菜单里可以停用。")
                             .arg(key));

    // Footer.
    m_later->setVisible(!ready);
    m_next->setVisible(step != Step::accessibility);
    m_next->setText(tryPage ? tr_("Settings", "onboarding.next", "下一步") : tr_("Settings", "onboarding.done", "完成"));
    m_next->setEnabled(!tryPage || m_model.choicesMade());
    m_next->setDefault(step != Step::accessibility);
}
