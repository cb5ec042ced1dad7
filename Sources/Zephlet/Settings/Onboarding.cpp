#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Settings/Onboarding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

Onboarding& Onboarding::shared() {
    static Onboarding instance;
    return instance;
}

QString Onboarding::name(Step step) {
    switch (step) {
    case Step::tryTranslate: return QStringLiteral("tryTranslate");
    case Step::accessibility: return QStringLiteral("accessibility");
    case Step::ready: return QStringLiteral("ready");
    case Step::done: return QStringLiteral("done");
    }
    return {};
}

void Onboarding::startIfNeeded() {
    if (Prefs::shared().onboardingCompleted() && Platform::permissions().accessibilityTrusted()) return;
    show(Step::tryTranslate);
}

void Onboarding::build() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(QStringLiteral("Zephlet"));
    InterfaceDirection::apply(window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(28, 28, 28, 20);
    layout->setSpacing(10);
    m_title = new QLabel(window);
    QFont big = m_title->font();
    big.setPixelSize(20);
    big.setBold(true);
    m_title->setFont(big);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_body = new QLabel(window);
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignCenter);
    m_body->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_body);
    layout->addStretch(1);
    auto* footer = new QHBoxLayout;
    m_later = new QPushButton(tr_("Settings", "onboarding.later", "以后再说"), window);
    m_next = new QPushButton(window);
    m_next->setDefault(true);
    footer->addWidget(m_later);
    footer->addStretch(1);
    footer->addWidget(m_next);
    layout->addLayout(footer);
    window->resize(560, 360);
    QObject::connect(m_later, &QPushButton::clicked, window, [this] {
        if (m_step == Step::tryTranslate || m_step == Step::accessibility)
            Log::event(QStringLiteral("onboarding_closed"), {{QStringLiteral("step"), name(m_step)}});
        m_window->close();
    });
    QObject::connect(m_next, &QPushButton::clicked, window, [this] {
        if (m_step == Step::tryTranslate)
            go(Platform::permissions().accessibilityTrusted() ? Step::ready : Step::accessibility);
        else if (m_step == Step::ready)
            finish();
    });
    m_window = window;
}

void Onboarding::go(Step step) {
    m_step = step;
    switch (step) {
    case Step::tryTranslate:
        m_title->setText(tr_("Settings", "onboarding.translate.title", "先试一句：打母语，看外语"));
        m_body->setText(tr_("Settings", "onboarding.tryComing", "本机翻译装好后，试译框会出现在这里。"));
        m_next->setText(tr_("Settings", "onboarding.next", "下一步"));
        break;
    case Step::accessibility:
        m_title->setText(tr_("Settings", "onboarding.accessibility.title", "打开\"辅助功能\"，译文才能填进别的软件"));
        m_body->setText(tr_("Settings", "onboarding.accessibility.body", "只在Zephlet开着时用，打的字不保存。"));
        m_next->setText(tr_("Settings", "onboarding.next", "下一步"));
        break;
    case Step::ready:
    case Step::done:
        m_title->setText(tr_("Settings", "onboarding.access.granted", "已打开"));
        m_body->setText(QString());
        m_next->setText(tr_("Settings", "onboarding.done", "完成"));
        break;
    }
    m_next->setEnabled(step != Step::accessibility);
    const int n = step == Step::tryTranslate ? 1 : 2;
    Snapshot::save(m_window, QStringLiteral("onboarding-%1-").arg(n) + name(step), 1.5);
}

void Onboarding::finish() {
    m_step = Step::done;
    Prefs::shared().setOnboardingCompleted(true);
    Log::event(QStringLiteral("onboarding_done"), {{QStringLiteral("seconds"), QString()}});
    if (m_window) m_window->close();
    if (onReady) onReady();
}

void Onboarding::show(Step step) {
    const bool made = !m_window;
    if (made) build();
    go(step);
    if (made) WindowFront::centre(m_window);
    WindowFront::bringForward(m_window);
    Log::event(QStringLiteral("onboarding_shown"), {{QStringLiteral("step"), name(step)}});
}
