#include "Zephlet/Settings/LanguagePairSection.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/LanguageGrid.h"
#include "Zephlet/Settings/LocalPackModel.h"
#include "Zephlet/Settings/LocalPackRow.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Views/Symbol.h"

LanguageMenuButton::LanguageMenuButton(const QString& title, bool includeAuto, std::function<QString()> read,
                                       std::function<void(const QString&)> write, QWidget* parent)
    : LanguageChip(parent), m_title(title), m_includeAuto(includeAuto), m_read(std::move(read)),
      m_write(std::move(write)) {
    setAccessibleName(title);
    refreshName();
    connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
}

void LanguageMenuButton::refreshName() { setName(LanguagePair::name(m_read(), !m_includeAuto)); }

void LanguageMenuButton::toggle() {
    if (m_grid) {
        m_grid->close();
        return;
    }
    const QString current = m_read();
    const QList<LanguageOption> entries =
        LanguagePair::menu(LanguagePair::options(m_languages, current), m_includeAuto);
    std::optional<int> maxWidth;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) maxWidth = screen->availableGeometry().width() - 40;
    QPointer<LanguageMenuButton> self(this);
    m_grid = new LanguageGrid(m_title, m_includeAuto, entries, current, maxWidth,
                              [self](const QString& id) {
                                  if (self) self->choose(id);
                              },
                              this);
    m_grid->setLayoutDirection(layoutDirection());
    m_grid->adjustSize();
    // Under the chip, kept on the screen.
    QPoint at = mapToGlobal(QPoint(width() / 2 - m_grid->width() / 2, height() + 4));
    if (screen) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_grid->width())));
        if (at.y() + m_grid->height() > area.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - m_grid->height() - 4);
    }
    m_grid->move(at);
    m_grid->show();
}

void LanguageMenuButton::choose(const QString& id) {
    if (id != m_read())
        Log::event(QStringLiteral("language_pair_changed"),
                   {{QStringLiteral("include_auto"), Log::flag(m_includeAuto)}, {QStringLiteral("to"), id}});
    m_write(id);
    refreshName();
    if (m_grid) m_grid->close();
}

namespace {

QWidget* pairRow(QWidget* source, QWidget* target, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(source);
    auto* arrow = new QLabel(row);
    // The interface's direction: the page that will hold the row may not
    // have its own yet.
    const bool rtl = InterfaceDirection::current() == Qt::RightToLeft;
    QPixmap symbol = Symbol::pixmap(QStringLiteral("arrow.forward"), Appearance::secondary(row->palette()), 11,
                                    row->devicePixelRatioF());
    if (rtl) symbol = symbol.transformed(QTransform().scale(-1, 1));
    arrow->setPixmap(symbol);
    line->addWidget(arrow);
    line->addWidget(target);
    return row;
}

} // namespace

LanguagePairSection::LanguagePairSection(Prefs& prefs, LocalPackModel* pack, QWidget* parent)
    : QWidget(parent), m_prefs(prefs), m_pack(pack) {
    Prefs* store = &prefs;
    m_source = new LanguageMenuButton(
        tr_("LanguagePair", "languagePair.pickSource", "选择原文语言"), true, [store] { return store->typingSource(); },
        [store](const QString& id) { store->setTypingSource(id); }, this);
    m_foreign = new LanguageMenuButton(
        tr_("LanguagePair", "languagePair.pickTarget", "选择要翻译的语言"), false,
        [store] { return store->foreignLanguage(); }, [store](const QString& id) { store->setForeignLanguage(id); }, this);
    m_native = new LanguageMenuButton(
        tr_("LanguagePair", "languagePair.pickTarget", "选择要翻译的语言"), false,
        [store] { return store->nativeLanguage(); }, [store](const QString& id) { store->setNativeLanguage(id); }, this);
    auto* detected = new LanguageChip(this);
    detected->setName(LanguagePair::name(QStringLiteral("auto"), false));
    detected->setEnabled(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new FormSection(tr_("Settings", "settings.section.languages", "语言"), this);
    section->addLabelledRow(tr_("LanguagePair", "languagePair.typing", "打字时"),
                            tr_("LanguagePair", "languagePair.typing.note", "输入条、按住说话"),
                            pairRow(m_source, m_foreign, this));
    section->addLabelledRow(tr_("LanguagePair", "languagePair.reading", "看消息时"),
                            tr_("LanguagePair", "languagePair.reading.note", "截图、框住窗口"),
                            pairRow(detected, m_native, this));
    section->addRow(new LocalPackRow(pack, section));
    column->addWidget(section);

    connect(&prefs, &Prefs::typingSourceChanged, this, [this] { m_source->refreshName(); });
    // Only the native and foreign languages make the pack row check again.
    connect(&prefs, &Prefs::foreignLanguageChanged, this, [this] {
        m_foreign->refreshName();
        checkPack();
    });
    connect(&prefs, &Prefs::nativeLanguageChanged, this, [this] {
        m_native->refreshName();
        checkPack();
    });
}

void LanguagePairSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
    checkPack();
}

void LanguagePairSection::reload() {
    QPointer<LanguagePairSection> self(this);
    detach([](QPointer<LanguagePairSection> self) -> Task<void> {
        const QList<LanguageOption> languages = co_await LanguageOptions::load();
        if (!self) co_return;
        for (LanguageMenuButton* button : {self->m_source, self->m_foreign, self->m_native})
            button->setLanguages(languages);
    }(self));
}

void LanguagePairSection::checkPack() {
    if (m_pack) detach(m_pack->refresh(m_prefs.nativeLanguage(), m_prefs.foreignLanguage()));
}
