#include "Zephlet/Screen/ScreenTranslator.h"

#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <utility>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/CaptureView/AnnotationCanvas.h"
#include "Zephlet/CaptureView/CaptureTranslationView.h"
#include "Zephlet/CaptureView/CaptureTranslationViewing.h"
#include "Zephlet/Screen/PinWindow.h"
#include "Zephlet/Screen/ScreenCaptureFlow.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"
#include "Zephlet/Views/Snapshot.h"

using Item = CaptureToolbar::Item;

namespace {

struct CaptureText {
    const char* key;
    const char* chinese;
};
// l10n-entries: Capture -
const CaptureText kTexts[] = {
    {"capture.status.translating", "翻译中…"},
    {"capture.status.noText", "没认出文字"},
    {"capture.status.failed", "翻译没成功"},
    {"capture.status.captureFailed", "截图没成功，调一下选区再试"},
    {"capture.status.rightClickKeepsMarks", "画了标注不重框：要重框先撤销标注，或按 Esc 重来"},
    {"capture.toast.noClipboardImage", "剪贴板里没有图片"},
    {"capture.toast.clipboardImageTooLarge", "剪贴板里的图片太大，翻译不了"},
    {"capture.status.annotateFailed", "标注没画上，再点一次试试"},
    {"capture.status.copied", "已复制"},
    {"capture.status.saveFailed", "保存没成功，换个文件夹再试"},
};

} // namespace

QString ScreenTranslator::text(const QString& key) {
    for (const CaptureText& t : kTexts)
        if (key == QLatin1String(t.key)) return L10n::text(QStringLiteral("Capture"), key, QString::fromUtf8(t.chinese));
    return key;
}

ScreenTranslator& ScreenTranslator::shared() {
    // Kept for the process: its windows must not be torn down with the
    // statics, after the application object is gone.
    static ScreenTranslator* instance = new ScreenTranslator();
    return *instance;
}

ScreenTranslator::ScreenTranslator()
    : m_overlay(std::make_unique<SelectionOverlay>()), m_self(std::make_shared<ScreenTranslator*>(this)) {
    captureScreen = [](QRectF rect, Platform::Screen screen) { return ScreenCaptureFlow::capture(rect, screen); };
    hasScreenPermission = [] { return Platform::permissions().canCaptureScreen(); };
    makeTranslationView = [](const CaptureImage& capture) -> CaptureTranslationViewing* {
        return new CaptureTranslationView(capture);
    };
    copyImage = [](QImage image, double scale) {
        return CaptureOutput::copyOffMain(std::move(image), scale, Platform::pasteboards().general());
    };
    savePanel = [](QImage image, double scale, QDateTime date) {
        return CaptureOutput::runSavePanel(std::move(image), scale, std::move(date));
    };
    pinImage = [](const QImage& image, QSizeF size, QRectF global) { PinWindow::pin(image, size, global); };
    askForPermission = [weak = std::weak_ptr<ScreenTranslator*>(m_self)] {
        auto live = weak.lock();
        if (live && *live) (*live)->showPermissionAlert(std::nullopt);
    };
    runPermissionAlert = [](const QString& title, const QString& informative) {
        QMessageBox box;
        box.setIcon(QMessageBox::Information);
        box.setText(title);
        box.setInformativeText(informative);
        QPushButton* go = box.addButton(screenText(QStringLiteral("screen.permission.continue")), QMessageBox::AcceptRole);
        box.addButton(screenText(QStringLiteral("screen.permission.cancel")), QMessageBox::RejectRole);
        box.setDefaultButton(go);
        box.exec();
        return box.clickedButton() == go;
    };
    std::weak_ptr<ScreenTranslator*> weak = m_self;
    auto with = [weak](auto&& f) {
        auto live = weak.lock();
        if (live && *live) f(**live);
    };
    m_overlay->onChange = [with](QRectF r, Platform::Screen s) {
        with([&](ScreenTranslator& t) {
            t.m_selection = r;
            t.m_screen = s;
            t.layoutAccessories();
        });
    };
    m_overlay->onSettle = [with](QRectF r, Platform::Screen s) { with([&](ScreenTranslator& t) { t.settle(r, s); }); };
    m_overlay->onReset = [with] { with([](ScreenTranslator& t) { t.resetSelection(); }); };
    m_overlay->onCancel = [with] {
        with([](ScreenTranslator& t) {
            Log::event(QStringLiteral("screen_cancelled"));
            t.end();
        });
    };
    m_overlay->onClipboard = [with] {
        with([](ScreenTranslator& t) { t.translateClipboardImage(Platform::pasteboards().general()); });
    };
    m_overlay->onDone = [with] { with([](ScreenTranslator& t) { t.perform(Item::done); }); };
    m_overlay->onCopy = [with] { with([](ScreenTranslator& t) { t.perform(Item::copy); }); };
    m_overlay->onSave = [with] { with([](ScreenTranslator& t) { t.perform(Item::save); }); };
    m_overlay->onUndo = [with] { with([](ScreenTranslator& t) { t.undo(); }); };
    m_overlay->interceptRightClick = [weak] {
        auto live = weak.lock();
        return live && *live ? (*live)->dropTool() : false;
    };
}

ScreenTranslator::~ScreenTranslator() {
    *m_self = nullptr;
    m_statusClear.cancel();
    delete m_toolbar.data();
    delete m_tip.data();
    delete m_canvas.data();
    delete m_styleBar.data();
    m_slot.discard();
}

void ScreenTranslator::begin() {
    end();
    // The clipboard is outside input: checked for size before it decodes.
    const std::optional<CaptureImage> offered = CaptureOutput::clipboardCapture(Platform::pasteboards().general()).capture;
    const QImage image = offered ? offered->image : QImage();
    Log::event(QStringLiteral("screen_begin"),
               {{QStringLiteral("clipboard_image"), Log::flag(!image.isNull())},
                {QStringLiteral("permission"), Log::flag(Platform::permissions().canCaptureScreen())}});
    m_overlay->show(image.isNull() ? std::nullopt : std::optional<QImage>(image));
}

void ScreenTranslator::settle(const QRectF& rect, const Platform::Screen& screen) {
    if (!hasScreenPermission()) {
        std::weak_ptr<ScreenTranslator*> weak = m_self;
        Platform::scheduler().post([weak] {
            auto live = weak.lock();
            if (!live || !*live) return;
            (*live)->end();
            (*live)->askForPermission();
        });
        return;
    }
    m_selection = rect;
    m_screen = screen;
    // A page open (or opening) over the old selection opens again over the
    // new one once it is captured.
    std::optional<CapturePage> reopen;
    if (const CaptureTranslationViewing* shown = m_slot.shown()) reopen = shown->page();
    discardViews();
    updateAdjustable();
    updateToolbarState();
    showToolbar();
    const int generation = ++m_generation;
    m_capture.reset();
    if (m_canvas) m_canvas->base.reset();
    const QRectF global = rect.translated(screen.frame.topLeft());
    const double started = Platform::clock().monotonic();
    Log::event(QStringLiteral("screen_selected"),
               {{QStringLiteral("w"), QString::number(qint64(rect.width()))},
                {QStringLiteral("h"), QString::number(qint64(rect.height()))},
                {QStringLiteral("scale"), QString::asprintf("%.0f", screen.scale)}});
    SharedResult<std::optional<CaptureImage>> result;
    m_captureTask = result;
    detach(captureStep(global, screen, generation, started, reopen, result));
}

Task<void> ScreenTranslator::captureStep(QRectF global, Platform::Screen screen, int generation, double started,
                                         std::optional<CapturePage> reopen,
                                         SharedResult<std::optional<CaptureImage>> result) {
    std::weak_ptr<ScreenTranslator*> weak = m_self;
    m_capturing = true;
    // The task is never cancelled from outside: its result is simply
    // dropped once the generation moved on.
    std::optional<CaptureImage> captured;
    QString error;
    try {
        captured = co_await captureScreen(global, screen);
    } catch (const CaptureError& e) {
        error = e.name();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    auto live = weak.lock();
    ScreenTranslator* self = live ? *live : nullptr;
    const bool current = self && self->m_generation == generation;
    if (current) {
        self->m_capturing = false;
        self->m_captureTask.reset();
    }
    if (captured) {
        if (!current) {
            result.set(std::nullopt);
            co_return; // stale: dropped without a word
        }
        self->m_capture = captured;
        if (self->m_canvas) {
            self->m_canvas->base = captured;
            self->m_canvas->rerender();
        }
        Log::event(QStringLiteral("screen_captured"),
                   {{QStringLiteral("ms"), QString::number(std::lround((Platform::clock().monotonic() - started) * 1000))},
                    {QStringLiteral("w"), QString::number(captured->image.width())},
                    {QStringLiteral("h"), QString::number(captured->image.height())}});
        ScreenCaptureFlow::saveForSnapshot(captured->image);
        // Before the result is handed on, so a page asked for meanwhile
        // finds this one shown rather than opening a second.
        if (reopen && !self->m_slot.shown()) self->startTranslation(*captured, *reopen);
        result.set(captured);
        co_return;
    }
    result.set(std::nullopt);
    Log::event(QStringLiteral("screen_capture_error"), {{QStringLiteral("error"), error}});
    if (current) self->showStatus(text(QStringLiteral("capture.status.captureFailed")), 3);
}

void ScreenTranslator::resetSelection() {
    ++m_generation;
    m_capturing = false;
    m_captureTask.reset();
    m_capture.reset();
    m_selection.reset();
    discardViews();
    updateAdjustable();
    updateToolbarState();
    removeAnnotations();
    delete m_toolbar.data();
    delete m_tip.data();
}

void ScreenTranslator::end() {
    ++m_generation;
    ++m_session;
    m_capturing = false;
    m_captureTask.reset();
    m_statusClear.cancel();
    m_statusClear = {};
    discardViews();
    removeAnnotations();
    delete m_toolbar.data();
    delete m_tip.data();
    m_overlay->close();
    m_capture.reset();
    m_selection.reset();
    m_screen.reset();
    m_clipboardMode = false;
    if (const std::optional<qint32> app = std::exchange(m_appToRestore, std::nullopt))
        Platform::workspace().requestActivation(*app);
}

void ScreenTranslator::discardViews() { m_slot.discard(); }

void ScreenTranslator::showToolbar() {
    SelectionView* view = m_overlay->activeView();
    if (!view) return;
    if (!m_toolbar) {
        std::weak_ptr<ScreenTranslator*> weak = m_self;
        if (!m_clipboardMode) {
            auto* canvas = new AnnotationCanvas(view);
            canvas->base = m_capture;
            canvas->rerender();
            canvas->onChange = [weak] {
                auto live = weak.lock();
                if (!live || !*live) return;
                (*live)->updateAdjustable();
                (*live)->updateToolbarState();
            };
            canvas->show();
            m_canvas = canvas;
        }
        auto* toolbar = new CaptureToolbar(!m_clipboardMode, view);
        toolbar->onAction = [weak](Item item) {
            // Handled after the click's own handling returned.
            Platform::scheduler().post([weak, item] {
                auto live = weak.lock();
                if (live && *live) (*live)->perform(item);
            });
        };
        toolbar->onHover = [weak](std::optional<Item> item) {
            auto live = weak.lock();
            if (live && *live) (*live)->hover(item);
        };
        toolbar->show();
        m_toolbar = toolbar;
        if (!m_clipboardMode) {
            auto* bar = new AnnotationStyleBar(view);
            bar->hide();
            bar->attach(m_canvas);
            m_styleBar = bar;
        }
        m_tip = new CaptureTip(view);
        Snapshot::save(view, QStringLiteral("capture"), 0.4);
    }
    updateToolbarState();
    layoutAccessories();
}

void ScreenTranslator::layoutAccessories() {
    SelectionView* view = m_overlay->activeView();
    if (!view || !m_selection) return;
    const QRectF b = view->bounds();
    const QRectF s = *m_selection;
    if (m_canvas) m_canvas->setGeometry(view->toQt(s).toRect());
    QRectF a = s;
    if (m_slot.shown()) {
        if (m_slot.shown()->page() == CapturePage::text) {
            const QSizeF p = m_slot.shown()->preferredTextPageSize();
            const double w = std::max(1.0, std::min(b.width() - 16, std::max(p.width(), s.width())));
            const double h = std::max(1.0, std::min(b.height() - 64, std::max(p.height(), s.height())));
            double x = s.x(), y = CaptureGeometry::maxY(s) - h;
            x = std::max(x, b.x() + 8);
            y = std::max(y, b.y() + 56);
            x = std::min(x, CaptureGeometry::maxX(b) - 8 - w);
            y = std::min(y, CaptureGeometry::maxY(b) - 8 - h);
            a = CaptureGeometry::snapped(QRectF(x, y, w, h));
        }
        m_slot.shown()->setGeometry(view->toQt(a).toRect());
    }
    if (m_toolbar) {
        const double w = m_toolbar->width(), h = m_toolbar->height();
        double x = std::max(CaptureGeometry::maxX(a) - w, b.x() + 4);
        x = std::min(x, CaptureGeometry::maxX(b) - 4 - w);
        double y = a.y() - 8 - h;
        m_toolbarBelow = true;
        if (y < b.y() + 4) {
            y = CaptureGeometry::maxY(a) + 8;
            m_toolbarBelow = false;
            if (y + h > CaptureGeometry::maxY(b) - 4) {
                y = std::max(a.y() + 8, b.y() + 4);
                y = std::min(y, CaptureGeometry::maxY(b) - 4 - h);
                m_toolbarBelow = true;
            }
        }
        m_toolbar->setGeometry(view->toQt(QRectF(x, y, w, h)).toRect());
        m_toolbar->raise();
        if (m_styleBar && !m_styleBar->isHidden() && m_canvas && m_canvas->tool()) {
            if (const auto button = m_toolbar->buttonFrame(CaptureToolbar::forTool(*m_canvas->tool()))) {
                const QRectF frame = AnnotationStyleBar::place(m_styleBar->size(), QRectF(x, y, w, h), button->x(),
                                                               b, !m_toolbarBelow);
                m_styleBar->setGeometry(view->toQt(frame).toRect());
                m_styleBar->raise();
            }
        }
    }
    if (m_tip) m_tip->hide();
}

void ScreenTranslator::updateToolbarState() {
    if (!m_toolbar) return;
    QSet<Item> selected;
    if (m_slot.shown()) selected.insert(m_slot.shown()->page() == CapturePage::image ? Item::translate : Item::text);
    if (m_canvas && m_canvas->tool()) selected.insert(CaptureToolbar::forTool(*m_canvas->tool()));
    m_toolbar->setSelected(selected);
    QSet<Item> disabled;
    if (m_slot.shown() && m_slot.shown()->phase().busy()) disabled = {Item::copy, Item::save, Item::pin, Item::done};
    if (m_slot.shown()) {
        for (Item item : CaptureToolbar::annotationItems())
            disabled.insert(item);
    } else if (!m_canvas || (m_canvas->annotations().isEmpty() && !m_canvas->editing())) {
        disabled.insert(Item::undo);
    }
    m_toolbar->setDisabled(disabled);
    if (m_styleBar && m_canvas) m_styleBar->follow(*m_canvas, m_slot.shown() != nullptr);
    if (m_slot.shown() && m_slot.shown()->phase().kind != CaptureTranslationPhase::done) {
        switch (m_slot.shown()->phase().kind) {
        case CaptureTranslationPhase::recognizing:
        case CaptureTranslationPhase::translating:
            m_toolbar->setStatus(text(QStringLiteral("capture.status.translating")), true);
            break;
        case CaptureTranslationPhase::noText: m_toolbar->setStatus(text(QStringLiteral("capture.status.noText")), false); break;
        default: m_toolbar->setStatus(text(QStringLiteral("capture.status.failed")), false); break;
        }
    } else if (!m_statusClear.isValid()) {
        m_toolbar->setStatus(std::nullopt, false);
    }
    layoutAccessories();
}

void ScreenTranslator::updateAdjustable() {
    const bool adjustable = !m_clipboardMode && !m_slot.shown() &&
                            (!m_canvas || (m_canvas->annotations().isEmpty() && !m_canvas->editing()));
    m_overlay->setAdjustable(adjustable);
}

void ScreenTranslator::perform(Item item) {
    if (!m_overlay->isOpen() || !m_selection) return;
    if (m_toolbar && m_toolbar->disabled().contains(item)) return;
    Log::event(QStringLiteral("screen_action"),
               {{QStringLiteral("item"), CaptureToolbar::caseName(item)}, {QStringLiteral("translated"), Log::flag(m_slot.shown())}});
    if (auto tool = CaptureToolbar::tool(item)) {
        selectTool(*tool);
        return;
    }
    if (item == Item::undo) {
        undo();
        return;
    }
    if (m_canvas) m_canvas->commitText();
    switch (item) {
    case Item::cancel:
        Log::event(QStringLiteral("screen_cancelled"));
        end();
        break;
    case Item::translate: togglePage(CapturePage::image); break;
    case Item::text: togglePage(CapturePage::text); break;
    case Item::copy: copyOutput(); break;
    case Item::save: withOutput([this](const QImage& image, double scale, const CaptureImage&) {
            // Outside the output task, on a later turn.
            std::weak_ptr<ScreenTranslator*> weak = m_self;
            Platform::scheduler().post([weak, image, scale] {
                auto live = weak.lock();
                if (live && *live) (*live)->save(image, scale);
            });
        });
        break;
    case Item::pin: pinOutput(); break;
    case Item::done: withOutput([this](const QImage& image, double scale, const CaptureImage&) { finish(image, scale); });
        break;
    default: break;
    }
}

void ScreenTranslator::selectTool(AnnotationTool tool) {
    if (!m_canvas || m_slot.shown()) return;
    const std::optional<AnnotationTool> next =
        m_canvas->tool() == tool ? std::nullopt : std::optional<AnnotationTool>(tool);
    m_canvas->setTool(next);
    Log::event(QStringLiteral("screen_annotate_tool"),
               {{QStringLiteral("tool"), next ? annotationToolName(*next) : QStringLiteral("none")}});
    updateToolbarState();
}

void ScreenTranslator::undo() {
    if (!m_canvas || m_slot.shown() || (m_canvas->annotations().isEmpty() && !m_canvas->editing())) return;
    m_canvas->undo();
    Log::event(QStringLiteral("screen_annotate_undo"),
               {{QStringLiteral("left"), QString::number(m_canvas->annotations().size())}});
}

bool ScreenTranslator::dropTool() {
    if (!m_canvas) return false;
    if (m_canvas->tool() || m_canvas->editing()) {
        m_canvas->commitText();
        m_canvas->setTool(std::nullopt);
        updateToolbarState();
        return true;
    }
    if (m_canvas->annotations().isEmpty()) return false;
    if (m_slot.shown()) return true;
    showStatus(text(QStringLiteral("capture.status.rightClickKeepsMarks")), 2.5);
    return true;
}

void ScreenTranslator::hover(std::optional<Item> item) {
    SelectionView* view = m_overlay->activeView();
    if (item && m_toolbar && m_tip && view) {
        if (const std::optional<QRect> frame = m_toolbar->buttonFrame(*item)) {
            const QRectF inView = view->toQt(QRectF(frame->translated(m_toolbar->pos())));
            // toQt flips both ways: the same conversion turns Qt's rectangle
            // back into the view's y-up one.
            std::optional<QRectF> avoid = m_slot.shown() ? std::optional<QRectF>(view->toQt(QRectF(m_slot.shown()->geometry())))
                                                  : m_selection;
            m_tip->show(CaptureToolbar::title(*item), inView, view->bounds(), avoid);
            return;
        }
    }
    if (m_tip) m_tip->hide();
}

void ScreenTranslator::removeAnnotations() {
    if (m_canvas) {
        m_canvas->onChange = [] {};
        m_canvas->clear();
        delete m_canvas.data();
    }
    delete m_styleBar.data();
}

void ScreenTranslator::showStatus(const QString& status, double seconds) {
    m_statusClear.cancel();
    if (m_toolbar) m_toolbar->setStatus(status, false);
    layoutAccessories();
    std::weak_ptr<ScreenTranslator*> weak = m_self;
    m_statusClear = Platform::scheduler().after(seconds, [weak] {
        auto live = weak.lock();
        if (!live || !*live) return;
        (*live)->m_statusClear = {};
        (*live)->updateToolbarState();
    });
}
