#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>

#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Feedback/FeedbackInfo.h"
#include "Zephlet/Feedback/FeedbackRequest.h"
#include "Zephlet/Feedback/MailDraft.h"
#include "Zephlet/Settings/GlossaryPage.h"
#include "Zephlet/Settings/GlossaryPageModel.h"

// The glossary page and the feedback path at their worst. Targets: the
// duplicate check over 200 entries 50 µs (it runs on every redraw of the
// sheet), the request body of a 5000-scalar message that needs escaping
// 5 ms, the mail draft's shortening of it 20 ms, a page of 200 rows opened
// in 150 ms and redrawn in 10 ms; at 10,000 stored entries (a list written
// outside the page), one deletion or edit on the page, written to the
// settings file and drawn again, in 50 ms; the page opened on them, for
// the record. The page is measured as the settings
// window shows it: in a scroll area of the window's size, so a redraw paints
// what is on the screen. The whole page drawn into one picture (about
// 7,600 px tall) is kept as a separate figure.
namespace {

constexpr int kWindowWidth = 520;
constexpr int kWindowHeight = 800;

// A scroll area hosting the page as the settings window hosts its tabs.
struct HostedPage {
    explicit HostedPage(Prefs& prefs) : page(new GlossaryPage(prefs)) {
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidgetResizable(true);
        scroll.setWidget(page);
        scroll.resize(kWindowWidth, kWindowHeight);
        scroll.show();
        scroll.grab();
    }
    QScrollArea scroll;
    GlossaryPage* page;
};

QList<GlossaryEntry> twoHundred() {
    QList<GlossaryEntry> list;
    for (int i = 0; i < 200; ++i)
        list.append({QUuid::createUuid(), QStringLiteral("Term number %1").arg(i),
                     i % 4 ? std::optional<QString>(QStringLiteral("译名 %1").arg(i)) : std::nullopt,
                     i % 4 ? std::optional<QString>(i % 2 ? QStringLiteral("zh-Hans") : QStringLiteral("ja"))
                           : std::nullopt,
                     QDateTime::currentDateTimeUtc()});
    return list;
}

// 5000 scalars, each either escaped by JSON or several bytes of UTF-8.
QString worstMessage() {
    QString out;
    for (int i = 0; i < 5000; ++i)
        out += i % 3 == 0 ? QStringLiteral("\"") : i % 3 == 1 ? QString(QChar(1)) : QStringLiteral("中");
    return out;
}

void BM_GlossaryDuplicate(benchmark::State& state) {
    Defaults defaults;
    Prefs prefs(defaults);
    prefs.setUserGlossary(twoHundred());
    GlossaryPageModel model(prefs);
    GlossaryDraft draft;
    draft.id = QUuid::createUuid();
    draft.source = QStringLiteral("term NUMBER 199"); // the last one: the whole list is read
    draft.target = QStringLiteral("x");
    draft.language = QStringLiteral("zh-Hans");
    for (auto _ : state)
        benchmark::DoNotOptimize(model.duplicate(draft));
}
BENCHMARK(BM_GlossaryDuplicate)->Unit(benchmark::kMicrosecond);

void BM_FeedbackBody(benchmark::State& state) {
    const QString message = worstMessage();
    FeedbackInfo info;
    info.version = QStringLiteral("1.0");
    info.build = QStringLiteral("7");
    info.os = QStringLiteral("Debian GNU/Linux 13 (trixie)");
    info.lang = QStringLiteral("zh-Hans");
    for (auto _ : state)
        benchmark::DoNotOptimize(FeedbackRequest::body(message, QStringLiteral("me@example.com"), info));
}
BENCHMARK(BM_FeedbackBody)->Unit(benchmark::kMillisecond);

void BM_MailShortening(benchmark::State& state) {
    const QString message = worstMessage();
    const QString prefix = MailDraft::mailtoPrefix(QStringLiteral("help@zephlet.app"));
    const MailDraft::Header header{QStringLiteral("1.0"), QStringLiteral("7"), QStringLiteral("Debian")};
    for (auto _ : state)
        benchmark::DoNotOptimize(MailDraft::make(prefix, header, message));
}
BENCHMARK(BM_MailShortening)->Unit(benchmark::kMillisecond);

// The page opened on a glossary, until it has painted what is on the
// screen.
void openPage(benchmark::State& state, const QList<GlossaryEntry>& glossary) {
    Defaults defaults;
    Prefs prefs(defaults);
    prefs.setUserGlossary(glossary);
    for (auto _ : state) {
        HostedPage hosted(prefs);
        QApplication::processEvents();
    }
}

void BM_GlossaryPageOpen(benchmark::State& state) { openPage(state, twoHundred()); }
BENCHMARK(BM_GlossaryPageOpen)->Unit(benchmark::kMillisecond);

// Another setting changes; the page follows and paints again, and the
// widget `painted` picks is drawn.
template <typename Painted>
void redraw(benchmark::State& state, Painted painted) {
    Defaults defaults;
    Prefs prefs(defaults);
    prefs.setUserGlossary(twoHundred());
    HostedPage hosted(prefs);
    QWidget* widget = painted(hosted);
    int i = 0;
    for (auto _ : state) {
        prefs.setBackTranslation(++i % 2);
        widget->grab();
    }
}

void BM_GlossaryPageRedraw(benchmark::State& state) {
    redraw(state, [](HostedPage& hosted) -> QWidget* { return &hosted.scroll; });
}
BENCHMARK(BM_GlossaryPageRedraw)->Unit(benchmark::kMillisecond);

// All 200 rows painted into one picture, as a snapshot of the whole page.
void BM_GlossaryPageWholeImage(benchmark::State& state) {
    redraw(state, [](HostedPage& hosted) -> QWidget* { return hosted.page; });
}
BENCHMARK(BM_GlossaryPageWholeImage)->Unit(benchmark::kMillisecond);

QList<GlossaryEntry> tenThousand() {
    QList<GlossaryEntry> list;
    for (int i = 0; i < 50; ++i)
        list += twoHundred();
    for (GlossaryEntry& e : list)
        e.id = QUuid::createUuid();
    return list;
}

void BM_GlossaryPageOpenAt10000(benchmark::State& state) { openPage(state, tenThousand()); }
BENCHMARK(BM_GlossaryPageOpenAt10000)->Unit(benchmark::kMillisecond);

// One change made on the page of a 10,000-entry glossary kept in a settings
// file, until the page has followed and painted what is on the screen; the
// list is put back between rounds, untimed.
template <typename Change>
void changeAtTenThousand(benchmark::State& state, Change change) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    Prefs prefs(defaults);
    const QList<GlossaryEntry> full = tenThousand();
    prefs.setUserGlossary(full);
    HostedPage hosted(prefs);
    QApplication::processEvents();
    for (auto _ : state) {
        change(*hosted.page->model(), full.at(100));
        QApplication::processEvents();
        hosted.scroll.grab();
        state.PauseTiming();
        prefs.setUserGlossary(full);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(full.size());
}

void BM_GlossaryDeleteAt10000(benchmark::State& state) {
    changeAtTenThousand(state, [](GlossaryPageModel& model, const GlossaryEntry& entry) { model.remove(entry); });
}
BENCHMARK(BM_GlossaryDeleteAt10000)->Unit(benchmark::kMillisecond);

void BM_GlossaryEditAt10000(benchmark::State& state) {
    changeAtTenThousand(state, [](GlossaryPageModel& model, const GlossaryEntry& entry) {
        GlossaryDraft draft;
        draft.id = QUuid::createUuid();
        draft.editing = entry;
        draft.source = entry.source + QStringLiteral(" (new)");
        draft.keep = true;
        model.save(draft);
    });
}
BENCHMARK(BM_GlossaryEditAt10000)->Unit(benchmark::kMillisecond);

} // namespace
