/*
 * Reads a capture, has the lines worth translating translated, and shows them over the capture or
 * as a text page. start runs the sequence: reading, afterRead to choose the targets, then either
 * the override or the result model, whose signals lead to modelChanged. Both ways end in apply,
 * which lays out blocks and covers, and in setPhase, which redraws and tells the owner. Targets,
 * texts and results are matched by index, so their order must not change between the request and
 * apply. The owner may close the view from the phase callback, so waiting work holds it through a
 * QPointer.
 */
#include "Zephlet/CaptureView/CaptureTranslationView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

#include "Platform/KeyEvent.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/KeyRouting.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/CaptureView/CaptureCanvasView.h"
#include "Zephlet/CaptureView/CaptureTextPage.h"
#include "Zephlet/CaptureView/CaptureTextPageModel.h"
#include "Zephlet/CaptureView/CaptureTranslationLayout.h"
#include "Zephlet/CaptureView/CaptureTranslationReading.h"
#include "Zephlet/CaptureView/ScreenResultModel.h"
#include "Zephlet/Text/CleanForDocument.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace {

const char* kTable = "ScreenTranslate";

QString allNativeText() { return tr_(kTable, "screen.status.allNative", "图里的字已经是你的母语"); }
QString failedText() { return tr_(kTable, "screen.status.failed", "翻译出错（可能要先下载这个语言的语言包）"); }

} // namespace

// Builds both pages and the toast as children and takes the canvas's size as its own. Nothing is
// read yet; the reading is posted at the end.
CaptureTranslationView::CaptureTranslationView(CaptureImage capture, QWidget* parent)
    : CaptureTranslationViewing(parent), m_capture(std::move(capture)), m_model(new ScreenResultModel(nullptr, this)),
      m_textModel(new CaptureTextPageModel(this)) {
    // A default that can be replaced before the posted start runs; afterRead asks it when choosing
    // the targets.
    nativeLanguage = [] { return Prefs::shared().nativeLanguage(); };
    QPointer<CaptureTranslationView> self(this);
    // The model's on-device pass runs for each of its configurations on a
    // session of the platform's engine.
    QObject::connect(m_model, &ScreenResultModel::configChanged, this, [self] {
        if (self) detach(self->m_model->runConfigured());
    });

    m_canvas = new CaptureCanvasView(m_capture, this);
    m_textPage = new CaptureTextPage(m_textModel, this);
    m_textPage->hide();
    m_toast = new QLabel(this);
    m_toast->setObjectName(QStringLiteral("capture.translate.toast"));
    QFont f = m_toast->font();
    f.setPointSizeF(12);
    m_toast->setFont(f);
    m_toast->setAlignment(Qt::AlignCenter);
    m_toast->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 184); "
                                          "border-radius: 6px; }"));
    m_toast->hide();
    resize(m_canvas->size());

    m_peek.onChange = [self](bool peeking) {
        if (self) self->m_canvas->setPeeking(peeking);
    };
    // Started on the next turn, so whoever made the view may set its seams.
    const CancelToken token = m_cancel;
    Platform::scheduler().post([self, token] {
        if (self) detach(start(self, token));
    });
}

// Ends what could still call into the view: the reading, the toast timer, the peek and the key
// filter.
CaptureTranslationView::~CaptureTranslationView() {
    // Closing the view stops its reading: nobody is left to see it.
    m_cancel.cancel();
    m_toastWork.cancel();
    // Cleared before the stop, so that stopping cannot call back. The QPointer in the callback
    // would not prevent it, as it is still set while this destructor runs.
    m_peek.onChange = nullptr;
    m_peek.stop();
    if (m_filtering) qApp->removeEventFilter(this);
}

// Takes a guarded pointer because the view can be deleted at any wait; `self` has to be tested
// again after each co_await and after each phase change that is followed by more work.
Task<void> CaptureTranslationView::start(QPointer<CaptureTranslationView> self, CancelToken token) {
    const double startedAt = Platform::clock().monotonic();
    // Noted before the reading begins, because the state can be different by the time it ends and
    // the log wants the one at the start.
    const bool preparing = OCRReading::isPreparingModel();
    self->m_textModel->setPreparingOCR(preparing);
    QList<Segment> read;
    // The outcome is only noted inside the try; the view may be gone by then, so it is touched
    // only after the check below.
    std::optional<QString> error;
    bool cancelled = false;
    try {
        // Copied to a local, so the function itself lives on through the wait even if the view
        // that held it is deleted.
        auto reader = self->readOverride;
        if (!reader)
            reader = [](QImage image, double scale, CancelToken t) {
                return CaptureTranslationReading::read(std::move(image), scale, std::move(t));
            };
        read = co_await reader(self->m_capture.image, self->m_capture.scale, token);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // A closed view gets no phase: a cancelled reading is logged and is not a failure.
    if (cancelled || token.isCancelled() || !self) {
        Log::event(QStringLiteral("capture_translate_cancelled"), {{QStringLiteral("at"), QStringLiteral("ocr")}});
        co_return;
    }
    if (error) {
        self->m_textModel->setPreparingOCR(false);
        // A failure with an empty message gets a fixed wording, so the phase has some text to
        // tell.
        self->setPhase(CaptureTranslationPhase::failure(error->isEmpty() ? QStringLiteral("reading failed") : *error));
        co_return;
    }
    // False means afterRead has already set the final phase, and perhaps lost the view through it,
    // so nothing more is touched here.
    if (!self->afterRead(std::move(read), startedAt, preparing)) co_return;

    self->setPhase({CaptureTranslationPhase::translating, {}});
    // The session may have closed the view on hearing of the phase.
    if (!self || token.isCancelled()) {
        Log::event(QStringLiteral("capture_translate_cancelled"),
                   {{QStringLiteral("at"), QStringLiteral("translate")}});
        co_return;
    }
    // One text for each target, in the same order; apply relies on that to give each result back
    // to its segment.
    QStringList texts;
    for (const Segment& s : std::as_const(self->m_targets))
        texts.append(s.translationKey());
    if (self->translateOverride) {
        co_await translateWith(self, std::move(texts));
        co_return;
    }
    // The signals must be connected before the model gets its texts, or changes it makes at once
    // would be missed.
    self->followModel();
    self->m_model->recognized(texts);
    // Looks at the model directly as well, in case it has already settled. Seeing the same state
    // again does no harm: apply and setPhase both return early when nothing has changed.
    self->modelChanged();
}

// Cleans and sorts what was read, measures its typography and picks the targets. Returns true only
// when there is something to translate; otherwise it has already set the final phase, noText or
// done.
bool CaptureTranslationView::afterRead(QList<Segment> read, double startedAt, bool preparing) {
    for (Segment& s : read) {
        // Read text is outside text: no control character goes further.
        s.text = Text::cleanForDocument(s.text);
        if (ReadingText::meaning(s.text).isEmpty()) continue;
        m_segments.append(s);
    }
    // The text page lists its rows in this order: top to bottom, then left to right.
    std::stable_sort(m_segments.begin(), m_segments.end(), [](const Segment& a, const Segment& b) {
        if (a.frame.top() != b.frame.top()) return a.frame.top() < b.frame.top();
        return a.frame.left() < b.frame.left();
    });
    Log::event(QStringLiteral("capture_translate_ocr"),
               {{QStringLiteral("ms"), Log::ms(startedAt)},
                {QStringLiteral("segments"), QString::number(m_segments.size())},
                {QStringLiteral("preparing"), preparing ? QStringLiteral("true") : QStringLiteral("false")}});
    m_textModel->setPreparingOCR(false);
    if (m_segments.isEmpty()) {
        setPhase({CaptureTranslationPhase::noText, {}});
        return false;
    }
    // Only lines read surely are measured, so doubtful ones cannot shift the common size.
    QList<Segment> confident;
    for (const Segment& s : std::as_const(m_segments))
        if (s.confident) confident.append(s);
    // Measured once from the capture and used by each later apply, so sizes stay the same between
    // a draft and the final text.
    m_typography = CaptureTranslationLayout::typography(confident, m_capture.image, m_capture.scale);
    // Targets whose key is blank are dropped here, so no blank text is sent for translation.
    for (const Segment& s : CaptureTranslationReading::targets(m_segments, nativeLanguage()))
        if (!s.translationKey().trimmed().isEmpty()) m_targets.append(s);
    if (m_targets.isEmpty()) {
        showAllNative();
        return false;
    }
    return true;
}

// The way through the override, without the result model: one request, one answer, never marked as
// a draft.
Task<void> CaptureTranslationView::translateWith(QPointer<CaptureTranslationView> self, QStringList texts) {
    auto translate = self->translateOverride;
    QList<std::optional<QString>> results;
    try {
        results = co_await translate(std::move(texts));
    } catch (const std::exception& e) {
        if (self) self->setPhase(CaptureTranslationPhase::failure(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!self) co_return;
    // The blocks are laid out before the phase says done, because whoever hears of it may ask for
    // the baked image at once.
    self->apply(results, false);
    self->setPhase({CaptureTranslationPhase::done, {}});
}

// Connects once, however often it is called; a second set of connections would only repeat the
// work.
void CaptureTranslationView::followModel() {
    m_model->keepsMarks = true; // the texts carry placeholders
    if (m_following) return;
    m_following = true;
    QPointer<CaptureTranslationView> self(this);
    // Each change is looked at on the next turn, when the model's fields
    // all hold their new values; changes in one turn are looked at once.
    const auto changed = [self] {
        // The flag lets the first change of a turn post the look and the others rely on it: four
        // signals in one turn give one call of modelChanged.
        if (!self || self->m_modelChangePending) return;
        self->m_modelChangePending = true;
        Platform::scheduler().post([self] {
            if (!self) return;
            self->m_modelChangePending = false;
            self->modelChanged();
        });
    };
    for (auto signal : {&ScreenResultModel::phaseChanged, &ScreenResultModel::translationsChanged,
                        &ScreenResultModel::draftChanged, &ScreenResultModel::noticeChanged})
        QObject::connect(m_model, signal, this, changed);
}

// Carries the model's state over to the view. It can run many times for one state, so a repeat
// must change nothing visible.
void CaptureTranslationView::modelChanged() {
    const QString& notice = m_model->notice();
    m_textModel->setNotice(notice);
    // Each notice is shown as a toast once; without the remembered text, later changes would show
    // it again and restart its time.
    if (!notice.isEmpty() && notice != m_shownNotice) {
        m_shownNotice = notice;
        showToast(notice);
    }
    using Kind = ScreenResultModel::Phase::Kind;
    const ScreenResultModel::Phase phase = m_model->phase();
    switch (phase.kind) {
    case Kind::recognizing:
    // While the model works, the view keeps what it shows.
    case Kind::translating: return;
    case Kind::done: {
        QList<std::optional<QString>> translations;
        // Wrapped as optionals because apply also serves the override, whose results may have
        // gaps.
        for (const QString& t : m_model->translations())
            translations.append(t);
        apply(translations, m_model->draft());
        setPhase({CaptureTranslationPhase::done, {}});
        return;
    }
    case Kind::sameLanguage: showAllNative(); return;
    case Kind::noText: setPhase({CaptureTranslationPhase::noText, {}}); return;
    case Kind::failed: {
        const CaptureTranslationPhase failed = CaptureTranslationPhase::failure(phase.error);
        // The toast appears only on entering this failure, and before setPhase, since the owner
        // may close the view on hearing of it.
        if (!(m_phase == failed)) showToast(failedText());
        setPhase(failed);
        return;
    }
    }
}

// Keeps the usable translations by segment id, then lays out blocks and covers again. A target
// without a usable result simply stays as it is in the capture; this includes those past the end
// of a shorter answer.
void CaptureTranslationView::apply(const QList<std::optional<QString>>& given, bool draft) {
    QHash<QString, QString> accepted;
    const qsizetype count = std::min(m_targets.size(), given.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A translation is outside text too.
        const QString translation = Text::cleanForDocument(given[i].value_or(QString()));
        const QString source = m_targets[i].translationKey();
        if (translation.trimmed().isEmpty()) continue;
        // A translation that lost a placeholder has lost the place of a piece kept from the
        // source, so the original line stays visible instead.
        if (!WatchPipeline::placeholdersKept(source, translation)) continue;
        // Painting the same words over themselves would only replace the capture's own lettering.
        if (WatchPipeline::unchanged(translation, source)) continue;
        accepted.insert(m_targets[i].id, translation);
    }
    // The same result is not laid out again. The draft mark counts as a change, because a final
    // text equal to its draft still has to lose the mark.
    if (accepted == m_translations && draft == m_draft) return;
    m_translations = accepted;
    m_draft = draft;
    m_blocks = CaptureTranslationLayout::blocks(m_segments, m_translations, m_typography, m_capture.image,
                                                m_capture.scale);
    m_covers.clear();
    const ReadingOCR::PixelView pixels(m_capture.image);
    // One cover for each block in the same order, as render pairs them by index.
    for (const PaintBlock& b : std::as_const(m_blocks))
        m_covers.append(CaptureTranslationLayout::coverRect(b, m_segments, pixels, m_capture.scale));
    ++m_layouts;
    Log::event(QStringLiteral("capture_translate_painted"),
               {{QStringLiteral("blocks"), QString::number(m_blocks.size())},
                {QStringLiteral("segments"), QString::number(m_translations.size())},
                {QStringLiteral("draft"), m_draft ? QStringLiteral("true") : QStringLiteral("false")}});
    refresh();
}

// Shown once; a later call returns at the flag. When the phase is already done, setPhase would
// return without redrawing, so refresh is called directly.
void CaptureTranslationView::showAllNative() {
    if (m_textModel->allNative()) return;
    m_textModel->setAllNative(true);
    showToast(allNativeText());
    // Last: the session may act on the phase at once.
    if (m_phase == CaptureTranslationPhase{CaptureTranslationPhase::done, {}})
        refresh();
    else
        setPhase({CaptureTranslationPhase::done, {}});
}

// Rebuilds canvas, markers and text rows from the current segments, translations and phase.
// Nothing is added to earlier output, so it can be called at any time.
void CaptureTranslationView::refresh() {
    QList<PaintMarker> markers;
    const auto dot = [](const Segment& s, PaintMarker::Kind kind) {
        const QRectF f = s.frame;
        // The dot is 6 points wide with a gap of 2 before the text, but never closer than 1 to the
        // left edge: a line at 20 puts it at 12, a line at 5 puts it at 1.
        const double left = std::max(f.left() - 6 - 2, 1.0);
        // Centred on the first line of a taller segment: with top 100, height 60 and line height
        // 20 the dot starts at 100 + 10 - 3 = 107.
        const double top = f.top() + std::min(f.height(), s.lineHeight) / 2 - 3;
        return PaintMarker{s.id, kind, QRectF(left, top, 6, 6)};
    };
    for (const Segment& s : std::as_const(m_segments))
        if (!s.confident) markers.append(dot(s, PaintMarker::Kind::unsure));
    // Pending dots belong to the translating phase alone, while the unsure dots above stay in
    // every phase.
    if (m_phase.kind == CaptureTranslationPhase::translating)
        for (const Segment& s : std::as_const(m_targets))
            if (!m_translations.contains(s.id)) markers.append(dot(s, PaintMarker::Kind::pending));
    m_canvas->update(m_blocks, m_covers, markers, m_draft);

    QList<CaptureTextPageModel::Row> rows;
    for (const Segment& s : std::as_const(m_segments)) {
        CaptureTextPageModel::Row row{s.id, s.text, std::nullopt};
        if (const auto t = m_translations.constFind(s.id); t != m_translations.cend()) {
            // The kept pieces come from the first segment with this id, should an id occur twice.
            // The search cannot fail, because `s` is itself in the list.
            const auto first = std::find_if(m_segments.cbegin(), m_segments.cend(),
                                            [&s](const Segment& o) { return o.id == s.id; });
            row.translation = PaintLayout::plainText(*t, first->keep);
        }
        rows.append(row);
    }
    m_textModel->setRows(rows);
    m_textModel->setDraft(m_draft);
    // An empty language is not passed on, so the page keeps the one it has.
    if (!m_model->targetLanguage().isEmpty()) m_textModel->setTargetLanguage(m_model->targetLanguage());
    updateInputRegion();
}

// The new phase is stored and drawn before the callback runs, and the callback comes last because
// it may delete the view. Code added after a call to setPhase must check that the view still
// exists.
void CaptureTranslationView::setPhase(const CaptureTranslationPhase& phase) {
    if (m_phase == phase) return;
    m_phase = phase;
    m_textModel->setPhase(phase);
    refresh();
    if (onPhaseChange) onPhaseChange(m_phase);
}

// Both pages always exist and only their visibility changes. Toast and input region follow, as
// both depend on the page.
void CaptureTranslationView::setPage(CapturePage page) {
    if (m_page == page) return;
    m_page = page;
    m_canvas->setVisible(page == CapturePage::image);
    m_textPage->setVisible(page == CapturePage::text);
    layoutToast();
    updateInputRegion();
}

// Estimates the height from character counts, at 7.5 points a character and 18 for each further
// line, without laying the text out. A capture of 1600 pixels at scale 2 is 800 points, cut to 560
// and leaving 480 for text; 100 characters give floor(750 / 480) = 1 further line, so the row
// takes 34 + 18 = 52.
QSizeF CaptureTranslationView::preferredTextPageSize() const {
    const double scale = m_capture.scale > 0 ? m_capture.scale : 1;
    const double width = std::clamp(m_capture.image.width() / scale, 360.0, 560.0);
    double height = 90;
    const QList<CaptureTextPageModel::Row>& rows = m_textModel->rows();
    if (!rows.isEmpty()) {
        const double inner = std::max(width - 80, 1.0);
        for (const CaptureTextPageModel::Row& r : rows) {
            const qsizetype characters =
                Text::characterCount(r.original) + (r.translation ? Text::characterCount(*r.translation) : 0);
            height += 34 + 18 * std::floor(7.5 * double(characters) / inner);
        }
    }
    // Few rows still get 240 points, and many rows stop at 520.
    return {width, std::clamp(height, 240.0, 520.0)};
}

// Gives nothing while work is going on. After a failure, with no text, or when the baking fails,
// the result is the capture itself, so a finished view has an image to copy or save.
std::optional<QImage> CaptureTranslationView::translatedImage() const {
    if (m_phase.busy()) return std::nullopt;
    if (m_phase.kind == CaptureTranslationPhase::done)
        if (auto baked = CaptureTranslationLayout::render(m_capture.image, m_capture.scale, m_blocks, m_covers))
            return baked;
    return m_capture.image;
}

void CaptureTranslationView::showToast(const QString& message) {
    // The full message is kept apart from the label's text, which layoutToast may shorten; a wider
    // view can then show more of it again.
    m_toast->setProperty("message", message);
    m_toast->setText(QStringLiteral("  ") + message + QStringLiteral("  "));
    // Shown before it is laid out, because layoutToast leaves a hidden toast alone. On the text
    // page that call hides it again at once.
    m_toast->show();
    layoutToast();
    // The timer of an earlier toast would otherwise hide this one too soon.
    m_toastWork.cancel();
    QPointer<CaptureTranslationView> self(this);
    m_toastWork = Platform::scheduler().after(kToastSeconds, [self] {
        if (!self) return;
        self->m_toast->hide();
        self->updateInputRegion();
    });
}

// Fits the toast to the view's width, centred 8 points from the top. In a view 300 wide there is
// room for 284, so a message of 400 is shortened with an ellipsis and starts at x = 8.
void CaptureTranslationView::layoutToast() {
    if (m_toast->isHidden()) return;
    if (m_page == CapturePage::text) {
        m_toast->hide();
        updateInputRegion();
        return;
    }
    const QString full = QStringLiteral("  ") + m_toast->property("message").toString() + QStringLiteral("  ");
    const int room = std::max(width() - 16, 1);
    const QFontMetrics metrics(m_toast->font());
    const int fitting = metrics.horizontalAdvance(full) + 2;
    const int w = std::min(room, fitting);
    m_toast->setText(fitting > room ? metrics.elidedText(full, Qt::ElideRight, w) : full);
    m_toast->setGeometry((width() - w) / 2, 8, w, metrics.height() + 4);
    m_toast->raise();
    updateInputRegion();
}

// Decides which clicks the view takes. It depends on the page, the painted blocks and the toast,
// so it has to run after a change to any of them; a mask also clips drawing, and an outdated one
// would cut off new content.
void CaptureTranslationView::updateInputRegion() {
    if (m_page == CapturePage::text) {
        // The text page fills the view and takes every click, so a mask left from the image page
        // must go.
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        return;
    }
    // The image page takes clicks only where it paints over the capture;
    // a click anywhere else reaches the selection beneath.
    QRegion region = m_canvas->paintedRegion().translated(m_canvas->pos());
    if (!m_toast->isHidden()) region += m_toast->geometry();
    // For Qt an empty region means no mask at all, which would take all clicks; with nothing
    // painted, the view is made transparent to the mouse instead.
    if (region.isEmpty()) {
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setMask(region);
    }
}

// The pages are placed by hand, as no layout manages them. The toast and the region are then
// fitted to the new size.
void CaptureTranslationView::resizeEvent(QResizeEvent*) {
    m_canvas->setGeometry(rect());
    m_textPage->setGeometry(rect());
    layoutToast();
    updateInputRegion();
}

// The peek and the key filter run only while the view is shown; hideEvent undoes both, and
// m_filtering keeps the filter from being installed or removed twice.
void CaptureTranslationView::showEvent(QShowEvent*) {
    m_peek.start();
    // The peek's own monitor hears the desktop, not this program's keys.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void CaptureTranslationView::hideEvent(QHideEvent*) {
    m_peek.stop();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}

// Installed on the whole application, so it sees keys whichever widget has the focus. It only
// passes the modifier state to the peek and leaves the event itself to the base class.
bool CaptureTranslationView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Starts from the modifiers the event reports; for the Alt key itself the flag is then set
        // on a press and cleared on a release, so the peek begins and ends with the key.
        std::uint64_t flags = KeyRouting::shortcutFlags(key->modifiers());
        // The key's own modifier may or may not be in the event's state.
        if (key->key() == Qt::Key_Alt) {
            if (event->type() == QEvent::KeyPress)
                flags |= Platform::KeyFlags::option;
            else
                flags &= ~Platform::KeyFlags::option;
        }
        m_peek.flagsChanged(flags);
    }
    return CaptureTranslationViewing::eventFilter(watched, event);
}
