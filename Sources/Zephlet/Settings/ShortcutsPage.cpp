#include "Zephlet/Settings/ShortcutsPage.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Keys/HotKeyConflict.h"
#include "Zephlet/Settings/HotKeyRecorder.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Settings/VoiceAvailability.h"
#include "Zephlet/Tone/ToneHotKey.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/PageWidgets.h"

namespace {

constexpr int kSubRowIndent = 16;

// A warning line under a row, in the caption font, indented on sub-rows.
WarningText* noteLine(QWidget* parent) {
    auto* note = new WarningText(QString(), parent);
    note->setFont(Appearance::font(Appearance::TextStyle::caption, parent->font()));
    note->hide();
    return note;
}

void indent(QWidget* widget, bool subRow) {
    widget->setContentsMargins(subRow ? kSubRowIndent : 0, 0, 0, 0);
}

} // namespace

ShortcutsPage::ShortcutsPage(Prefs& prefs, SettingsDeps deps, QWidget* parent)
    : QWidget(parent), m_prefs(prefs), m_deps(std::move(deps)) {
    QVBoxLayout* column = SettingsForm::setUpPage(this);

    // Section 1: the input bar and screen translation.
    auto* keys = new FormSection(tr_("Settings", "settings.section.hotkeys", "快捷键"), this);
    keys->addRow(hotKeyRow(HotKeyID::inputBar, tr_("Settings", "settings.hotkey.inputBar", "启用 / 停用Zephlet"), false));
    keys->addRow(hotKeyRow(HotKeyID::screenTranslate, tr_("Settings", "settings.hotkey.screen", "截图翻译"), false));
    column->addWidget(keys);
    m_sections.append(keys);

    // Section 2: the next tone, only where online translation (and so the
    // tone) exists.
    if (m_deps.online && m_deps.online()) {
        auto* tone = new FormSection(QString(), this);
        auto* group = new QWidget;
        QVBoxLayout* rows = SettingsForm::column(group, 4);
        m_toneSwitch = new QCheckBox(tr_("Tone", "tone.hotkey.enabled", "打开「下一个语气」快捷键"), group);
        rows->addWidget(m_toneSwitch);
        m_toneRows = new QWidget(group);
        QVBoxLayout* toneRows = SettingsForm::column(m_toneRows, 4);
        Prefs* store = &prefs;
        auto accept = [store](const KeyCombo& combo) {
            return !ToneHotKey::clashes(combo, *store) && HotKeyCenter::shared().canRegister(HotKeyID::nextTone, combo);
        };
        toneRows->addWidget(hotKeyRow(HotKeyID::nextTone, tr_("Tone", "tone.hotkey.next", "下一个语气"), true, accept));
        auto* caption = SettingsForm::secondaryLabel(
            tr_("Tone", "tone.hotkey.caption", "输入条显示时按一下，换到下一个语气"), m_toneRows);
        indent(caption, true);
        toneRows->addWidget(caption);
        rows->addWidget(m_toneRows);
        tone->addRow(group);
        column->addWidget(tone);
        m_sections.append(tone);
        connect(m_toneSwitch, &QCheckBox::toggled, this, [this](bool on) { m_prefs.setToneHotKeyEnabled(on); });
    }

    // Section 3: the watch.
    auto* watch = new FormSection(QString(), this);
    {
        auto* group = new QWidget;
        QVBoxLayout* rows = SettingsForm::column(group, 4);
        m_watchSwitch = new QCheckBox(tr_("Settings", "settings.watch.enabled", "打开「框住窗口自动翻」"), group);
        rows->addWidget(m_watchSwitch);
        m_watchRow = hotKeyRow(HotKeyID::watch, tr_("Settings", "settings.hotkey.watch", "框住窗口自动翻"), true);
        rows->addWidget(m_watchRow);
        watch->addRow(group);
    }
    column->addWidget(watch);
    m_sections.append(watch);
    connect(m_watchSwitch, &QCheckBox::toggled, this, [this](bool on) {
        if (m_prefs.watchEnabled() == on) return;
        m_prefs.setWatchEnabled(on);
        if (m_deps.applyWatchEnabled) m_deps.applyWatchEnabled();
    });

    // Section 4: voice, with the footnote on the modifier names.
    auto* voiceSection = new QWidget(this);
    {
        QVBoxLayout* stack = SettingsForm::column(voiceSection, 6);
        auto* voice = new FormSection(QString(), voiceSection);
        auto* group = new QWidget;
        QVBoxLayout* rows = SettingsForm::column(group, 4);
        m_voiceSwitch = new QCheckBox(tr_("Voice", "voice.settings.enabled", "打开「按住说话」"), group);
        rows->addWidget(m_voiceSwitch);
        m_voiceReason = SettingsForm::secondaryLabel(QString(), group);
        m_voiceReason->hide();
        rows->addWidget(m_voiceReason);
        m_voiceRow = hotKeyRow(HotKeyID::voice, tr_("Voice", "voice.settings.hotkey", "按住说话，松开填入"), true);
        rows->addWidget(m_voiceRow);
        voice->addRow(group);
        stack->addWidget(voice);
        // The caps carry the desktop's own key names: nothing to translate
        // from another system's.
        auto* footnote = SettingsForm::secondaryLabel(
            tr_("Settings", "settings.hotkey.footnote.keys", "同时按住这几个键。点键帽可以改成别的组合。"), voiceSection);
        footnote->setContentsMargins(4, 0, 4, 0);
        stack->addWidget(footnote);
    }
    column->addWidget(voiceSection);
    m_sections.append(voiceSection);
    connect(m_voiceSwitch, &QCheckBox::toggled, this, [this](bool on) {
        if (m_voice->unavailable() || m_prefs.voiceEnabled() == on) return;
        m_prefs.setVoiceEnabled(on);
        if (m_deps.applyVoiceEnabled) m_deps.applyVoiceEnabled();
    });
    column->addStretch(1);

    m_voice = new VoiceAvailability(m_deps.voiceCheck, m_deps.windowActive, this);
    connect(m_voice, &VoiceAvailability::changed, this, [this] { follow(); });

    for (auto signal : {&Prefs::inputBarHotKeyChanged, &Prefs::screenHotKeyChanged, &Prefs::watchHotKeyChanged,
                        &Prefs::voiceHotKeyChanged, &Prefs::toneHotKeyChanged, &Prefs::toneHotKeyEnabledChanged,
                        &Prefs::watchEnabledChanged, &Prefs::voiceEnabledChanged})
        connect(&prefs, signal, this, [this] { follow(); });
    for (auto signal : {&Prefs::nativeLanguageChanged, &Prefs::typingSourceChanged})
        connect(&prefs, signal, this, [this] {
            if (isVisible()) m_voice->setLanguage(checkLanguage());
        });
    follow();
}

ShortcutsPage::~ShortcutsPage() {
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
}

QWidget* ShortcutsPage::hotKeyRow(HotKeyID id, const QString& title, bool subRow,
                                  HotKeyRecorderModel::Accept accept) {
    auto* row = new QWidget;
    QVBoxLayout* lines = SettingsForm::column(row, 2);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* label = subRow ? new SubRowLabel(title, row) : new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    // A long translation wraps beside the recorder instead of pushing the
    // row past the page's fixed width.
    label->setWordWrap(true);
    line->addWidget(label, 1);
    auto* recorder = new HotKeyRecorder(id, m_prefs, std::move(accept), m_deps.recorderPreview.value(id), row);
    line->addWidget(recorder);
    lines->addLayout(line);
    auto* note = noteLine(row);
    indent(note, subRow);
    lines->addWidget(note);
    m_recorders.insert(id, recorder);
    m_notes.insert(id, note);
    return row;
}

HotKeyRecorder* ShortcutsPage::recorder(HotKeyID id) const { return m_recorders.value(id); }
WarningText* ShortcutsPage::note(HotKeyID id) const { return m_notes.value(id); }

int ShortcutsPage::sectionCount() const { return int(m_sections.size()); }

QString ShortcutsPage::checkLanguage() const { return m_prefs.fixedTypingSource().value_or(m_prefs.nativeLanguage()); }

void ShortcutsPage::showNote(HotKeyID id, bool) {
    WarningText* note = m_notes.value(id);
    if (!note) return;
    const auto conflict = HotKeyConflict::lookup ? HotKeyConflict::lookup(m_prefs.hotKey(id)) : std::nullopt;
    note->setText(conflict ? conflict->message() : QString());
    note->setVisible(conflict.has_value());
}

void ShortcutsPage::follow() {
    showNote(HotKeyID::inputBar, false);
    showNote(HotKeyID::screenTranslate, false);

    if (m_toneSwitch) {
        const bool on = m_prefs.toneHotKeyEnabled();
        {
            const QSignalBlocker quiet(m_toneSwitch);
            m_toneSwitch->setChecked(on);
        }
        m_toneRows->setVisible(on);
        const KeyCombo tone = m_prefs.toneHotKey();
        WarningText* note = m_notes.value(HotKeyID::nextTone);
        const std::optional<KeyCombo>& failed = ToneHotKey::failed();
        if (ToneHotKey::clashes(tone, m_prefs)) {
            note->setText(tr_("Tone", "tone.hotkey.clash", "和 Zephlet 的另一个快捷键相同，这个没生效，请改一个"));
            note->show();
        } else if (failed && failed->keyCode == tone.keyCode && failed->modifiers == tone.modifiers) {
            note->setText(tr_("Tone", "tone.hotkey.failed", "这组键被别的软件占用了，没生效，请改一个"));
            note->show();
        } else {
            showNote(HotKeyID::nextTone, true);
        }
    }

    {
        const QSignalBlocker quiet(m_watchSwitch);
        m_watchSwitch->setChecked(m_prefs.watchEnabled());
    }
    m_watchRow->setVisible(m_deps.watchReady ? m_deps.watchReady() : m_prefs.watchEnabled());
    showNote(HotKeyID::watch, true);

    const std::optional<QString>& reason = m_voice ? m_voice->unavailable() : std::nullopt;
    {
        const QSignalBlocker quiet(m_voiceSwitch);
        m_voiceSwitch->setChecked(!reason && m_prefs.voiceEnabled());
    }
    m_voiceSwitch->setEnabled(!reason);
    m_voiceReason->setText(reason.value_or(QString()));
    m_voiceReason->setVisible(reason.has_value());
    m_voiceRow->setVisible(!reason && m_prefs.voiceEnabled());
    showNote(HotKeyID::voice, true);
}

void ShortcutsPage::windowBecameActive() { m_voice->windowActivated(); }

void ShortcutsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    m_voice->setLanguage(checkLanguage());
    follow();
}

void ShortcutsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) m_voice->stop();
}

bool ShortcutsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate && isVisible()) windowBecameActive();
    return false;
}
