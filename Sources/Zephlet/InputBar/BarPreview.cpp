/*
 * Shows a fixed list of sample bar states on a panel of its own, each first light and then dark.
 * step() shows one look and schedules itself for the next, with a shared Run carrying the
 * position, the panel and the pictures from call to call. When a snapshot folder is set, each look
 * is also saved, and the collected pictures are joined into one sheet per look at the end. The
 * states are built by hand instead of being read from a model, so they don't depend on typing or
 * on a translation arriving.
 */
#include "Zephlet/InputBar/BarPreview.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>

#include <memory>

#include "Platform/Platform.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/BarTexts.h"
#include "Zephlet/InputBar/InputBarView.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Text/LanguageName.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Snapshot.h"

namespace BarPreview {

namespace {

// The sample pair's direction, in the interface language.
QString pair() {
    return LanguageName::inInterface(QStringLiteral("zh-Hans")) + QLatin1Char(' ') +
           InputModel::directionArrow(InputModel::uiLocale()) + QLatin1Char(' ') +
           LanguageName::inInterface(QStringLiteral("en"));
}

// The common start of the states: a language pair, the badge and both hints, with no text. The
// full hint is the plain one followed by the pair.
BarShown base() {
    BarShown s;
    s.sourceID = QStringLiteral("zh-Hans");
    s.foreign = QStringLiteral("en");
    s.badge = true;
    s.hintPlain = BarTexts::hint();
    s.hintFull = s.hintPlain + QStringLiteral(" · ") + pair();
    return s;
}

BarShown typed(const QString& source, const QString& translation) {
    BarShown s = base();
    s.source = source;
    s.translation = translation;
    return s;
}

// An empty back text stands for one still awaited and shows "…", as BarShown::from does. backLead
// is the prefix's length, so the lead ends where the back-translation begins.
BarShown withBack(BarShown s, const QString& back) {
    const QString prefix = BarTexts::backPrefix(BarTexts::backLabel());
    s.backLine = true;
    s.backText = prefix + (back.isEmpty() ? QStringLiteral("…") : back);
    s.backLead = int(prefix.size());
    return s;
}

const QString kSource = QStringLiteral("今天晚上一起吃饭吗？我七点下班。");
const QString kTranslation = QStringLiteral("Shall we have dinner together tonight? I get off work at seven.");
const QString kBack = QStringLiteral("今晚我们一起吃晚饭好吗？我七点下班。");

// What lives while the preview runs.
struct Run {
    // The order of these members matters: prefs is built on store, and the model gets a pointer to
    // prefs. Members are destroyed in reverse, so each outlives the one that uses it.
    Defaults store; // in memory: the user's settings stay untouched
    Prefs prefs{store};
    InputModel model{InputModel::Services{&prefs, nullptr, nullptr, nullptr}};
    InputBarView* view = nullptr;
    // The application deletes the windows left at quit; a preview cut short
    // then finds its bar gone.
    QPointer<InputPanel> panel;
    // Runs before the members are destroyed, so the panel goes while the model and the preferences
    // still exist. If the panel is already gone, the pointer is null and the delete does nothing.
    ~Run() { delete panel.data(); }
    QList<State> all = states();
    int next = 0;
    // Every state's picture, light and dark, for the two overview sheets.
    QList<QPair<QString, QPixmap>> pictures[2];
};

// One picture of all states of a look, each on a backdrop under its name.
void saveSheet(const QList<QPair<QString, QPixmap>>& pictures, bool dark, const QString& folder) {
    const int width = 440;
    int height = 8;
    // Each picture takes 18 for its name, its own height and 10 below; the drawing loop must
    // advance by the same amounts or the last pictures are cut off. Two pictures 60 high give 8 +
    // 2 × 88 = 184. The device-independent height is used because that is the size a picture is
    // drawn at on a high-density screen.
    for (const auto& [name, picture] : pictures) height += 18 + int(picture.deviceIndependentSize().height()) + 10;
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(dark ? QColor(16, 20, 24) : QColor(176, 184, 200));
    QPainter p(&sheet);
    QFont label = p.font();
    label.setPixelSize(11);
    p.setFont(label);
    int y = 8;
    for (const auto& [name, picture] : pictures) {
        p.setPen(dark ? QColor(200, 200, 200) : QColor(40, 40, 40));
        p.drawText(QPointF(10, y + 12), name);
        y += 18;
        p.drawPixmap(QPointF(10, y), picture);
        y += int(picture.deviceIndependentSize().height()) + 10;
    }
    // Ends painting before the image is read for saving.
    p.end();
    sheet.save(QDir(folder).filePath(dark ? QStringLiteral("bar-states-dark.png") : QStringLiteral("bar-states-light.png")));
}

// The scheduled callbacks hold the Run. Once none is scheduled any more, the last reference goes
// and the Run deletes its panel.
void step(std::shared_ptr<Run> run) {
    if (!run->panel) return;
    const int index = run->next++;
    // Two looks per state: index 5 is state 2 in dark. The first index past the end closes the
    // preview, and it equals the number of looks shown, which is what gets logged.
    if (index >= run->all.size() * 2) {
        run->panel->orderOut();
        if (const auto folder = Snapshot::directory()) {
            saveSheet(run->pictures[0], false, *folder);
            saveSheet(run->pictures[1], true, *folder);
        }
        Log::event(QStringLiteral("bar_states_done"), {{QStringLiteral("count"), QString::number(index)}});
        return;
    }
    const State& state = run->all.at(index / 2);
    const bool dark = index % 2 == 1;
    run->panel->setPalette(Appearance::previewPalette(dark));
    run->view->pin(state.shown);
    (void)run->panel->present(Filler::Target{}, false);
    const QString name = QStringLiteral("bar-") + state.name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    const bool saving = Snapshot::directory().has_value();
    if (saving) {
        Snapshot::save(run->panel.data(), name, 0.15);
        // A second picture of the same look for the sheet, labelled without the "bar-" prefix:
        // "bar-draft-dark" becomes "draft-dark". The panel is checked again because it may have
        // gone in the meantime.
        Platform::scheduler().after(0.15, [run, name, dark] {
            if (run->panel) run->pictures[dark ? 1 : 0].append({name.mid(4), run->panel->grab()});
        });
    }
    // When saving, the next look has to wait until after the grab at 0.15 seconds, or the picture
    // would show the wrong state. Otherwise each look stays 1.2 seconds for the eye.
    Platform::scheduler().after(saving ? 0.3 : 1.2, [run] { step(run); });
}

} // namespace

// Each state is a separate value, so changing a copy leaves those already in the list as they
// were. The names become part of the picture files' names and must stay unique, or one picture
// would overwrite another.
QList<State> states() {
    QList<State> all;
    all.append({QStringLiteral("empty"), base()});

    BarShown draft = typed(kSource, kTranslation);
    draft.draft = true;
    draft.pending = true;
    all.append({QStringLiteral("draft"), draft});

    // Text without a translation or a status, the same combination for which BarShown::from sets
    // coming.
    BarShown coming = typed(kSource, QString());
    coming.coming = true;
    all.append({QStringLiteral("coming"), coming});

    all.append({QStringLiteral("translated"), withBack(typed(kSource, kTranslation), kBack)});
    all.append({QStringLiteral("back-waiting"), withBack(typed(kSource, kTranslation), QString())});

    BarShown status = withBack(typed(kSource, kTranslation), kBack);
    status.status = OnlineTranslation::message(OnlineFailure::timeout, OnlineTranslation::Place::inputBar);
    all.append({QStringLiteral("status"), status});

    // Puts the fill note, the voice line, the screen-recording hint and the key hint on the bar
    // together, with no text typed.
    BarShown notice = typed(QString(), QString());
    notice.filledNote = tr_("InputBar", "input.filled", "✓ 已填入");
    notice.voice = true;
    notice.screenHint = true;
    notice.hint = true;
    all.append({QStringLiteral("notice"), notice});

    BarShown rtl = withBack(typed(kSource, QStringLiteral("هل نتناول العشاء معًا الليلة؟ أنهي عملي في السابعة.")), kBack);
    rtl.foreign = QStringLiteral("ar");
    all.append({QStringLiteral("rtl"), rtl});

    // The reverse of the state before: the typed text runs right to left and the translation left
    // to right.
    BarShown rtlSource = typed(QStringLiteral("שלום, מה שלומך היום?"), QStringLiteral("你好，你今天好吗？"));
    rtlSource.sourceID = QStringLiteral("he");
    rtlSource.foreign = QStringLiteral("zh-Hans");
    all.append({QStringLiteral("rtl-source"), rtlSource});

    BarShown longText = withBack(
        typed(QStringLiteral("明天上午十点的会议改到下午三点，地点还是三楼的大会议室。请把上周的销售数据和下季度的预算草案一起带来，"
                             "会后我们再讨论一下招聘计划。"),
              QStringLiteral("Tomorrow's 10 a.m. meeting has moved to 3 p.m., still in the large meeting room on the "
                             "third floor. Please bring last week's sales figures and the draft budget for next quarter; "
                             "after the meeting we will talk about the hiring plan.")),
        QString());
    all.append({QStringLiteral("long"), longText});

    // A pasted document: the source field stops at five lines, the
    // translation at half the screen, both scrolled beyond.
    QString veryLongSource;
    QString veryLongTranslation;
    // Both texts grow by one sample per pass, and the translation's length ends the loop. It gains
    // 64 characters each time, so 157 passes give 10,048 characters, beside a source of 2,512.
    while (veryLongTranslation.size() < 10000) {
        veryLongSource += kSource;
        veryLongTranslation += kTranslation + QLatin1Char(' ');
    }
    BarShown veryLong = typed(veryLongSource, veryLongTranslation);
    veryLong.status = InputModel::missMessage(InputModel::OnlineMiss::tooLong);
    all.append({QStringLiteral("very-long"), veryLong});

    BarShown editing = typed(kSource, kTranslation);
    editing.editing = true;
    all.append({QStringLiteral("editing"), editing});

    BarShown probe = typed(QStringLiteral("n"), QString());
    probe.coveringProbe = true;
    all.append({QStringLiteral("probe"), probe});

    BarShown single = withBack(typed(kSource, kTranslation), kBack);
    single.single = true;
    single.main = BarShown::Main::translation;
    single.mainText = kTranslation;
    single.hint = true;
    // Both hints are the same here, so the language pair is not added on a single line.
    single.hintFull = single.hintPlain = BarTexts::singleHint();
    all.append({QStringLiteral("single"), single});

    // Copied from the single-line state, so the hint and the back line have to be switched off
    // again.
    BarShown singleNote = single;
    singleNote.main = BarShown::Main::note;
    singleNote.mainText = tr_("InputBar", "input.single.replaced", "已换成译文 · 回车继续 · Esc 换回原文");
    singleNote.hint = false;
    singleNote.backLine = false;
    all.append({QStringLiteral("single-note"), singleNote});

    // Starts from base(), so with no text typed the main line shows the language pair.
    BarShown singlePair = base();
    singlePair.single = true;
    singlePair.main = BarShown::Main::pair;
    singlePair.mainText = pair();
    singlePair.pending = true;
    all.append({QStringLiteral("single-pair"), singlePair});
    return all;
}

void run() {
    // Nothing here keeps the Run after this function returns; the callbacks scheduled by step()
    // do.
    auto state = std::make_shared<Run>();
    // Set on the in-memory preferences, before the view is made from the model.
    state->prefs.setBackTranslation(true);
    state->view = new InputBarView(state->model);
    state->panel = new InputPanel(state->view);
    step(state);
}

} // namespace BarPreview
