#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Settings/SettingsWindowController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Settings/GeneralPage.h"
#include "Zephlet/Settings/GlossaryPage.h"
#include "Zephlet/Settings/LocalPackModel.h"
#include "Zephlet/Settings/SettingsDeps.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Settings/ShortcutsPage.h"
#include "Zephlet/Settings/TranslatePage.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/ReportsHeight.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/Symbol.h"
#include "Zephlet/Views/WindowFit.h"
#include "Zephlet/Views/WindowFront.h"

namespace {
const QString kTabKey = QStringLiteral("settingsTab");
constexpr int kStartHeight = 400;
} // namespace

SettingsWindowController& SettingsWindowController::shared() {
    static SettingsWindowController* instance =
        new SettingsWindowController(Defaults::standard(), &SettingsWindowController::makePage,
                                     [](QWidget* window) { WindowFront::bringForward(window); });
    return *instance;
}

SettingsWindowController::SettingsWindowController(Defaults& defaults, PageMaker page, Present present)
    : m_defaults(defaults), m_page(std::move(page)), m_present(std::move(present)) {}

SettingsWindowController::~SettingsWindowController() { delete m_window; }

QString SettingsWindowController::title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::translate: return tr_("Settings", "settings.tab.translate", "翻译");
    case SettingsTab::glossary: return tr_("Glossary", "glossary.tab", "术语表");
    case SettingsTab::shortcuts: return tr_("Settings", "settings.section.hotkeys", "快捷键");
    case SettingsTab::general: return tr_("Settings", "settings.section.general", "通用");
    }
    return {};
}

QString SettingsWindowController::symbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::translate: return QStringLiteral("bubble.left.and.bubble.right");
    case SettingsTab::glossary: return QStringLiteral("character.book.closed");
    case SettingsTab::shortcuts: return QStringLiteral("keyboard");
    case SettingsTab::general: return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

SettingsTab SettingsWindowController::restore(const std::optional<QString>& stored) {
    if (!stored) return SettingsTab::translate;
    const auto tab = SettingsTabs::fromRawValue(*stored);
    return tab && SettingsTabs::all().contains(*tab) ? *tab : SettingsTab::translate;
}

QToolButton* SettingsWindowController::toolButton(SettingsTab tab) const {
    const qsizetype index = SettingsTabs::all().indexOf(tab);
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

QWidget* SettingsWindowController::makePage(SettingsTab tab, LocalPackModel* pack, HeightReport report) {
    QWidget* page = nullptr;
    if (tab == SettingsTab::translate) {
        page = new TranslatePage(Prefs::shared(), OnlineTranslation::shared(), pack);
    } else if (tab == SettingsTab::glossary) {
        page = new GlossaryPage(Prefs::shared());
    } else if (tab == SettingsTab::shortcuts) {
        page = new ShortcutsPage(Prefs::shared(), SettingsDeps::make());
    } else {
        page = new GeneralPage(Prefs::shared(), SettingsDeps::make());
    }
    new ReportsHeight(page, SettingsForm::kWidth, std::move(report));
    return page;
}

void SettingsWindowController::build(std::optional<SettingsTab> initial) {
    m_heights.clear();
    m_windowReady = false;
    m_current = initial ? *initial : restore(m_defaults.string(kTabKey));
    const Qt::LayoutDirection direction = InterfaceDirection::current();

    auto* window = new DialogWindow;
    InterfaceDirection::apply(window);
    window->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    m_pack = new LocalPackModel(window);
    new LocalPackAnchor(m_pack, window);

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolBar = new QWidget(window);
    toolBar->setObjectName(QStringLiteral("settingsToolBar"));
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(8, 6, 8, 4);
    tools->setSpacing(2);
    tools->addStretch(1);
    auto* group = new QButtonGroup(toolBar);
    group->setExclusive(true);
    m_buttons.clear();
    const QPalette palette = window->palette();
    for (SettingsTab tab : SettingsTabs::all()) {
        auto* button = new QToolButton(toolBar);
        button->setObjectName(SettingsTabs::rawValue(tab));
        button->setText(title(tab));
        button->setIcon(Symbol::icon(symbol(tab), Appearance::secondary(palette), Appearance::accent(palette), 22));
        button->setIconSize(QSize(22, 22));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setMinimumWidth(64);
        button->setFocusPolicy(Qt::StrongFocus);
        group->addButton(button);
        tools->addWidget(button);
        m_buttons.append(button);
        connect(button, &QToolButton::clicked, this, [this, tab] {
            if (tab != m_current) select(tab);
        });
    }
    tools->addStretch(1);
    column->addWidget(toolBar);
    auto* rule = new QFrame(window);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule);

    m_stack = new QStackedWidget(window);
    QPointer<SettingsWindowController> self(this);
    for (SettingsTab tab : SettingsTabs::all()) {
        auto report = [self, tab](double height) {
            if (self) self->pageHeightChanged(tab, height);
        };
        QWidget* page = m_page(tab, m_pack, report);
        page->setLayoutDirection(direction);
        auto* scroll = new QScrollArea(m_stack);
        scroll->setObjectName(SettingsTabs::rawValue(tab));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        m_stack->addWidget(scroll);
    }
    column->addWidget(m_stack, 1);
    window->setContentArea(m_stack);
    const qsizetype index = SettingsTabs::all().indexOf(m_current);
    m_stack->setCurrentIndex(int(std::max<qsizetype>(index, 0)));
    if (QToolButton* button = toolButton(m_current)) button->setChecked(true);

    window->setWindowTitle(title(m_current));
    window->setFixedWidth(SettingsForm::kWidth);
    window->resize(SettingsForm::kWidth, toolBar->sizeHint().height() + kStartHeight);
    window->selectTab = [self](int index) { return self && self->selectIndex(index); };
    m_window = window;
    window->layout()->activate();
    m_windowReady = true;
    if (m_heights.contains(m_current)) window->fitContent(m_heights.value(m_current));
}

void SettingsWindowController::select(SettingsTab tab) {
    Q_EMIT settingsTabWillChange();
    m_current = tab;
    const qsizetype index = SettingsTabs::all().indexOf(tab);
    if (m_stack) m_stack->setCurrentIndex(int(index));
    if (QToolButton* button = toolButton(tab)) button->setChecked(true);
    if (m_window) m_window->setWindowTitle(title(tab));
    m_defaults.setString(kTabKey, SettingsTabs::rawValue(tab));
    if (m_windowReady && m_window && m_heights.contains(tab)) m_window->fitContent(m_heights.value(tab));
    // Selections while the window is being built are not the user's.
    if (!m_window || !m_window->isVisible()) return;
    Log::event(QStringLiteral("settings_tab"), {{QStringLiteral("tab"), SettingsTabs::rawValue(tab)}});
    Snapshot::save(m_window, QStringLiteral("settings-") + SettingsTabs::rawValue(tab), 0.8);
}

bool SettingsWindowController::selectIndex(int index) {
    if (index < 0 || index >= SettingsTabs::all().size()) return false;
    const SettingsTab tab = SettingsTabs::all().at(index);
    if (tab != m_current) select(tab);
    return true;
}

void SettingsWindowController::pageHeightChanged(SettingsTab tab, double height) {
    if (!(height >= WindowFit::kMinimumContent)) return;
    m_heights.insert(tab, height);
    if (tab == m_current && m_windowReady && m_window) m_window->fitContent(height);
}

void SettingsWindowController::show(std::optional<SettingsTab> tab) {
    if (m_window) {
        if (tab && *tab != m_current) select(*tab);
    } else {
        build(tab);
        WindowFront::centre(m_window);
    }
    m_present(m_window);
    Log::event(QStringLiteral("settings_open"), {{QStringLiteral("tab"), SettingsTabs::rawValue(m_current)}});
    Snapshot::save(m_window, QStringLiteral("settings"), 1.5);
}
