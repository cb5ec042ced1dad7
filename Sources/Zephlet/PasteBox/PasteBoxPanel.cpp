#include "PasteBoxPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/WindowOrder.h"
#include "Zephlet/Keys/KeyRouting.h"
#include "Zephlet/PasteBox/PasteBoxKeys.h"

namespace {

constexpr double kFade = 0.1;
// Opacity steps of a fade: one a frame at 60 frames a second.
constexpr int kFadeSteps = 6;
// How long a box stepping aside waits for the keyboard to leave it (the
// window manager's moves were seen past 80 ms on a busy desktop), looking
// every 10 ms.
constexpr double kAsideCap = 1.5;
// How long after asking for the keyboard the box counts as on its way to it.
constexpr double kTakeWindow = 1.5;
constexpr double kAsidePoll = 0.01;

QColor qcolor(PasteBox::RGB c) { return QColor(c.r, c.g, c.b); }

bool sameLook(const PasteBox::Box& a, const PasteBox::Box& b) {
    return a.textArea == b.textArea && a.background == b.background && a.empty == b.empty &&
           a.lastLineEnd == b.lastLineEnd;
}

} // namespace

double PasteBoxPanel::naturalBaseline(const QFont& font, double lineHeight) {
    // Asked of Qt's own layout, since a fixed line height moves the line
    // by the font's ascent against four fifths of the line, not by half
    // the leading.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setPlainText(QStringLiteral("Ag"));
    QTextBlockFormat format;
    if (lineHeight > 0) format.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor(&doc).setBlockFormat(format);
    const QTextBlock block = doc.begin();
    const QRectF bounds = doc.documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return QFontMetricsF(font).ascent();
    const QTextLine line = layout->lineAt(0);
    return bounds.top() + line.y() + line.ascent();
}

PasteBoxTextView::PasteBoxTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (muted) {
            changedWhileMuted = true;
            return;
        }
        if (onChange) onChange();
    });
}

void PasteBoxTextView::inputMethodEvent(QInputMethodEvent* event) {
    QTextEdit::inputMethodEvent(event);
    m_composing = !event->preeditString().isEmpty();
    const bool typed = m_composing || !event->commitString().isEmpty();
    if (typed && onInputMethod) onInputMethod();
}

void PasteBoxTextView::keyPressEvent(QKeyEvent* event) { routeKey(event); }

void PasteBoxTextView::routeKey(QKeyEvent* event, bool direct) {
    if (!direct) {
        if (onKeyIn && onKeyIn(*event)) return;
        if (!m_composing) {
            const auto key = KeyRouting::keyEventFrom(*event);
            // Shortcuts come this way too. The table reads Ctrl as the
            // Command key, so Ctrl+V/C/X/Z/A edit in the box.
            if (key && onHandoffKey) {
                const QString chars = key->characters.toString();
                const auto why = PasteBox::handoff(key->keyCode, chars.isEmpty() ? std::nullopt : std::optional(chars),
                                                   KeyRouting::shortcutFlags(event->modifiers()),
                                                   Platform::pasteboards().general().contents().contains(Platform::kPlainTextType));
                if (why && onHandoffKey(*event, *why)) return;
            }
            if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
                // A held Return repeats nothing, not even a new line.
                if (event->isAutoRepeat() || (onReturn && onReturn(*event))) return;
            } else if (event->key() == Qt::Key_Escape) {
                if (event->isAutoRepeat() || (onEscape && onEscape())) return;
            }
        }
    }
    QTextEdit::keyPressEvent(event);
}

// The warm-up's view of the text view. Held keys come back as the program's
// key events; the Qt events they came from are kept to type them again.
class PasteBoxPanel::WarmupAdapter final : public PasteBox::WarmupView {
public:
    explicit WarmupAdapter(PasteBoxTextView* view) : m_view(view) {}
    void hold(const Platform::KeyEvent& key, const QKeyEvent& event) {
        m_held.emplace_back(key, std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event.clone())));
    }
    void forget() { m_held.clear(); }

    bool hasMarkedText() const override { return m_view && m_view->composing(); }
    QString text() const override { return m_view ? m_view->toPlainText() : QString(); }
    int caret() const override { return m_view ? m_view->textCursor().selectionStart() : 0; }
    bool selectionEmpty() const override { return !m_view || !m_view->textCursor().hasSelection(); }
    void typeDirect(const Platform::KeyEvent& key) override {
        if (QKeyEvent* event = find(key); event && m_view) m_view->routeKey(event, true);
    }
    void route(const Platform::KeyEvent& key) override {
        if (QKeyEvent* event = find(key); event && m_view) m_view->routeKey(event, false);
    }
    void unmark() override {
        // Qt commits a running composition when the input method is reset.
        if (m_view) QGuiApplication::inputMethod()->commit();
    }
    void insert(const QString& text) override {
        if (m_view) m_view->textCursor().insertText(text);
    }
    void deleteBackward() override {
        if (m_view) m_view->textCursor().deletePreviousChar();
    }

private:
    QKeyEvent* find(const Platform::KeyEvent& key) const {
        for (const auto& [k, event] : m_held)
            if (k == key) return event.get();
        return nullptr;
    }
    QPointer<PasteBoxTextView> m_view;
    std::vector<std::pair<Platform::KeyEvent, std::unique_ptr<QKeyEvent>>> m_held;
};

PasteBoxPanel::PasteBoxPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Zephlet"));
    resize(300, 60);
    m_text = new PasteBoxTextView(this);
    m_text->setGeometry(int(PasteBoxPanel::kLeftReach), 0, 296, 60);
    m_text->onChange = [this] {
        applyLifts();
        if (onTextChange) onTextChange();
    };
    m_text->onKeyIn = [this](const QKeyEvent& event) { return keyArrived(event); };
    // A key the input method takes arrives as its event alone: it is the
    // first key of the period all the same.
    m_text->onInputMethod = [this] { reportFirstKey(); };
    m_adapter = std::make_shared<WarmupAdapter>(m_text);
}

PasteBoxPanel::~PasteBoxPanel() { dropWarmup(); }

void PasteBoxPanel::dropWarmup() {
    if (auto warmup = std::exchange(m_warmup, nullptr)) warmup->cancel();
    m_adapter->forget();
}

void PasteBoxPanel::takeKeyboard() {
    dropWarmup();
    if (!allowsKey || !shown()) return;
    m_takeAskedAt = Platform::clock().monotonic();
    if (!hasKeyboard()) {
        // A new key period: on X11 the toolkit may never say the box lost
        // the keyboard and got it back (a window that went and came back
        // within a moment stays active for it).
        m_keyTakenAt = m_takeAskedAt;
        m_firstKeyLogged = false;
    }
    m_takingByCode = true;
    if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    raise();
    activateWindow();
    m_text->setFocus(Qt::OtherFocusReason);
    m_takingByCode = false;
}

bool PasteBoxPanel::takingKeyboard() const {
    return !hasKeyboard() && Platform::clock().monotonic() - m_takeAskedAt < kTakeWindow;
}

bool PasteBoxPanel::hasKeyboard() const { return shown() && isActiveWindow(); }

void PasteBoxPanel::releaseKeyboard(const std::function<void()>& askApp) {
    dropWarmup();
    if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    if (askApp) askApp();
    if (!isVisible() || !isActiveWindow()) return;
    QWidget::hide();
    QWidget::show();
}

void PasteBoxPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    const bool has = isActiveWindow();
    if (has == m_hadKeyboard) return;
    m_hadKeyboard = has;
    if (has) {
        m_takeAskedAt = -1e9; // the take arrived
        m_keyTakenAt = Platform::clock().monotonic();
        m_firstKeyLogged = false;
        // The user clicked into the box: the input method wakes up now.
        if (!m_takingByCode) startWarmup();
    } else {
        dropWarmup();
    }
    if (onKeyChange) onKeyChange();
}

void PasteBoxPanel::startWarmup() {
    if (!hasKeyboard()) return;
    dropWarmup();
    QPointer<PasteBoxPanel> self(this);
    PasteBox::Warmup::Hooks hooks;
    hooks.cover = [self](bool covered) {
        if (self) self->cover(covered);
    };
    hooks.done = [self](const QString& result, int tries, int ms) {
        if (!self) return;
        self->m_warmup.reset();
        if (self->onWarmup) self->onWarmup(result, tries, ms);
    };
    // An input method whose context is ready at focus (IBus, Fcitx on X11)
    // composes the first key already: nothing to guard.
    hooks.composes = [] {
        const QString source = Platform::inputSources().currentSourceID();
        return !source.isEmpty() && !source.startsWith(Platform::kKeyboardLayoutPrefix) &&
               !Platform::inputSources().contextReadyOnFocus();
    };
    hooks.slowToWake = [] { return true; };
    m_warmup = PasteBox::Warmup::make(m_adapter, m_keyTakenAt, std::move(hooks));
}

bool PasteBoxPanel::keyArrived(const QKeyEvent& event) {
    if (m_warmup) {
        const auto key = KeyRouting::keyEventFrom(event);
        const auto warmup = m_warmup; // the warm-up may end inside intercept
        if (key && warmup->intercept(*key)) {
            m_adapter->hold(*key, event);
            m_firstKeyLogged = true;
            return true;
        }
    }
    reportFirstKey();
    return false;
}

void PasteBoxPanel::reportFirstKey() {
    if (m_firstKeyLogged) return;
    m_firstKeyLogged = true;
    const double arrived = Platform::clock().monotonic();
    const int sinceTake = int((arrived - m_keyTakenAt) * 1000);
    QPointer<PasteBoxPanel> self(this);
    // Read on the next turn, after the text view handled the key.
    Platform::scheduler().after(0, [self, arrived, sinceTake] {
        if (!self || !self->onFirstKey) return;
        self->onFirstKey(int((Platform::clock().monotonic() - arrived) * 1000), sinceTake, self->m_text->composing());
    });
}

void PasteBoxPanel::setBackdrop(const QImage& image) {
    m_backdrop = image;
    update();
}

void PasteBoxPanel::paintEvent(QPaintEvent* event) {
    if (!m_backdropMode) return QWidget::paintEvent(event);
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(QRectF(rect()), m_backdrop);
    else
        painter.fillRect(rect(), palette().color(QPalette::Base));
}

std::optional<QRectF> PasteBoxPanel::caretRect() const {
    if (!isVisible()) return std::nullopt;
    const QRect local = m_text->cursorRect();
    if (local.height() <= 0) return std::nullopt;
    const QPoint topLeft = m_text->viewport()->mapToGlobal(local.topLeft());
    return Platform::Coordinates::fromQt(QRect(topLeft, QSize(1, local.height())));
}

void PasteBoxPanel::present(const PasteBox::Box& box, const PasteBox::Profile& profile) {
    const bool changed = !m_box || !sameLook(*m_box, box) || !m_profile || !(*m_profile == profile);
    m_box = box;
    m_draftStart = PasteBox::draftStart(box, profile.lineHeight);
    if (changed || !shown()) {
        ++m_looksBuilt;
        m_backdrop = QImage(); // captured again for this look
        apply(profile, box.background);
        const QRectF area = box.textArea.adjusted(-PasteBoxPanel::kLeftReach, 0, 0, 0);
        setGeometry(Platform::Coordinates::toQt(area));
        m_text->setGeometry(int(PasteBoxPanel::kLeftReach), 0, int(std::round(box.textArea.width())),
                            int(std::round(box.textArea.height())));
    }
    ++m_fades; // voids a pending fade, or a pending step aside
    m_aside = false;
    setWindowOpacity(1);
    show();
    raise();
}

void PasteBoxPanel::apply(const PasteBox::Profile& profile, PasteBox::RGB background) {
    m_profile = profile;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The profile's font belongs to another desktop; the system font of
    // that size stands in unless a font of that name is installed.
    if (profile.fontName && QFontDatabase::families().contains(*profile.fontName)) font.setFamily(*profile.fontName);
    // The profile's sizes are the program's points, which are Qt's
    // device-independent pixels: a point size would grow with the
    // desktop's dots per inch (14 points are 19 pixels at 96).
    if (profile.fontSize > 0) font.setPixelSize(std::max(1, int(std::lround(profile.fontSize))));
    m_text->setFont(font);
    m_text->document()->setDefaultFont(font);
    m_baselines = PasteBox::baselines(naturalBaseline(font, profile.lineHeight), profile.firstBaseline,
                                      profile.cjkBaselineDrop);

    QTextFrameFormat root = m_text->document()->rootFrame()->frameFormat();
    root.setMargin(0);
    root.setTopMargin(m_baselines.topInset);
    m_text->document()->rootFrame()->setFrameFormat(root);
    m_text->setCursorWidth(std::max(1, int(std::round(profile.caretWidth))));

    const bool opaque = !m_draftStart;
    m_backdropMode = !opaque && !Platform::windowOrder().compositing();
    const bool translucent = !opaque && !m_backdropMode;
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, qcolor(profile.textColor));
    palette.setColor(QPalette::Highlight, qcolor(profile.selectionColor));
    palette.setColor(QPalette::HighlightedText, qcolor(profile.textColor));
    palette.setColor(QPalette::Base, opaque ? qcolor(background) : QColor(Qt::transparent));
    palette.setColor(QPalette::Window, opaque ? qcolor(background) : QColor(Qt::transparent));
    m_text->setPalette(palette);
    m_text->viewport()->setAutoFillBackground(opaque);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    QPalette own = this->palette();
    own.setColor(QPalette::Window, opaque ? qcolor(background) : QColor(Qt::transparent));
    // Until the backdrop is captured, the input's own colour stands behind.
    own.setColor(QPalette::Base, qcolor(background));
    setPalette(own);
    setAutoFillBackground(opaque);
    applyLifts();
}

// Line heights, the draft's room and the baseline lifts on every block:
// set again after each change, since typing makes new blocks and text.
void PasteBoxPanel::applyLifts() {
    if (m_lifting || !m_profile) return;
    m_lifting = true;
    const bool wasMuted = m_text->muted;
    m_text->muted = true;
    const bool changedBefore = m_text->changedWhileMuted;
    QTextDocument* doc = m_text->document();
    const PasteBox::DraftRoom room = PasteBox::draftRoom(m_draftStart, m_profile->lineHeight);
    const double height = QFontMetricsF(m_text->font()).height();
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (m_profile->lineHeight > 0) format.setLineHeight(m_profile->lineHeight, QTextBlockFormat::FixedHeight);
        format.setTopMargin(block == doc->begin() ? room.topMargin : 0);
        format.setTextIndent(block == doc->begin() ? room.indent : 0);
        QTextCursor at(block);
        at.setBlockFormat(format);
        // Baseline offsets are a percentage of the font's height.
        const QString text = block.text();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        int start = 0;
        while (start < text.size()) {
            int end = graphemes.toNextBoundary();
            if (end <= start) end = int(text.size());
            const double lift = PasteBox::takesCjkLift(text.mid(start, end - start)) ? m_baselines.cjkLift : m_baselines.latinLift;
            QTextCharFormat chars;
            chars.setBaselineOffset(height > 0 ? lift / height * 100 : 0);
            QTextCursor range(block);
            range.setPosition(block.position() + start);
            range.setPosition(block.position() + end, QTextCursor::KeepAnchor);
            range.mergeCharFormat(chars);
            start = end;
        }
    }
    cursor.endEditBlock();
    QTextCharFormat typing = m_text->currentCharFormat();
    typing.setBaselineOffset(height > 0 ? m_baselines.latinLift / height * 100 : 0);
    m_text->setCurrentCharFormat(typing);
    m_text->changedWhileMuted = changedBefore;
    m_text->muted = wasMuted;
    m_lifting = false;
}

void PasteBoxPanel::hide() {
    m_aside = false;
    m_takeAskedAt = -1e9;
    QWidget::hide();
    dropWarmup();
    setWindowOpacity(1);
}

void PasteBoxPanel::stepAside() {
    if (!isVisible()) return;
    if (!hasKeyboard()) return hide();
    ++m_fades; // a fade under way would hide it
    m_aside = true;
    m_takeAskedAt = -1e9;
    dropWarmup();
    setWindowOpacity(0);
    const QRect at = geometry();
    setGeometry(QRect(at.topLeft(), QSize(1, 1)));
}

void PasteBoxPanel::goAway(const std::function<void()>& askApp) {
    if (!isVisible()) return;
    if (!isActiveWindow() || !Platform::workspace().keyboardIsOwn().value_or(true)) return hide();
    const int generation = ++m_fades;
    m_aside = true;
    m_takeAskedAt = -1e9;
    dropWarmup();
    if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    setWindowOpacity(0); // gone from sight at once where a compositing manager draws
    if (askApp) askApp();
    goWhenKeyboardLeft(generation, Platform::clock().monotonic());
}

void PasteBoxPanel::goWhenKeyboardLeft(int generation, double since) {
    if (m_fades != generation || !m_aside) return;
    // The window system's own answer where it has one: the toolkit hears
    // of the move only after the server made it.
    const bool own = Platform::workspace().keyboardIsOwn().value_or(isActiveWindow());
    if (!own || Platform::clock().monotonic() - since >= kAsideCap) return hide();
    QPointer<PasteBoxPanel> self(this);
    Platform::scheduler().after(kAsidePoll, [self, generation, since] {
        if (self) self->goWhenKeyboardLeft(generation, since);
    });
}

void PasteBoxPanel::fadeOut(std::function<void()> then) {
    const int generation = ++m_fades;
    QPointer<PasteBoxPanel> self(this);
    // A compositing manager draws the window's opacity: it steps down over
    // the fade. Without one opacity shows nothing, and the box simply goes
    // at the fade's end. Every step is timed from the start, so the last
    // one falls exactly at the end.
    if (Platform::windowOrder().compositing())
        for (int step = 1; step < kFadeSteps; ++step)
            Platform::scheduler().after(kFade * step / kFadeSteps, [self, generation, step] {
                if (self && self->m_fades == generation) self->setWindowOpacity(1 - double(step) / kFadeSteps);
            });
    Platform::scheduler().after(kFade, [self, generation, then = std::move(then)] {
        if (!self || self->m_fades != generation) return;
        self->hide();
        if (then) then();
    });
}

void PasteBoxPanel::cover(bool covered) {
    m_text->setVisible(!covered);
    if (!covered && m_text->muted) {
        const bool changed = m_text->changedWhileMuted;
        m_text->muted = false;
        m_text->changedWhileMuted = false;
        if (changed && onTextChange) onTextChange();
        return;
    }
    m_text->muted = covered;
    m_text->changedWhileMuted = false;
}

void PasteBoxPanel::setText(const QString& text) {
    m_text->setPlainText(text);
    m_text->document()->clearUndoRedoStacks();
    if (m_profile) apply(*m_profile, m_box ? m_box->background : m_profile->background);
    QTextCursor end = m_text->textCursor();
    end.movePosition(QTextCursor::End);
    m_text->setTextCursor(end);
}

QString PasteBoxPanel::settledText() const {
    // A running composition is preedit, not part of the document.
    return m_text->toPlainText();
}
