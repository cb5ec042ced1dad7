/*
 * Turns mouse drags and typed text into annotations and paints them over the capture. A press sets
 * m_dragStart, moves update m_drawing through dragTo, and the release hands the result to add; a
 * click with the text tool opens a child editor instead, which ends in commitText or cancelText. A
 * change to m_annotations must be followed by rerender, which remakes m_rendered and then
 * m_display, and by refreshInput, because the mask depends on whether the list is empty. Positions
 * are kept y up, so they are flipped on the way in from Qt and again for painting.
 */
#include "Zephlet/CaptureView/AnnotationCanvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

#include "Zephlet/CaptureView/AnnotationGeometry.h"
#include "Zephlet/CaptureView/AnnotationRenderer.h"
#include "Zephlet/CaptureView/AnnotationTextView.h"

namespace {

// The selection's handles reach this far around its edges; the canvas
// lies exactly on the selection.
constexpr double kHandleRadius = 6;

// The gate for both add and commitText. A plain click with the pen leaves one point and fails, an
// arrow going 3 across and 4 up is 5 long and fails, and text of nothing but spaces fails too.
bool bigEnough(const Annotation::Shape& shape) {
    if (const auto* r = std::get_if<Annotation::Rectangle>(&shape))
        return r->rect.width() >= 3 && r->rect.height() >= 3;
    if (const auto* e = std::get_if<Annotation::Ellipse>(&shape)) return e->rect.width() >= 3 && e->rect.height() >= 3;
    if (const auto* m = std::get_if<Annotation::Mosaic>(&shape)) return m->rect.width() >= 3 && m->rect.height() >= 3;
    if (const auto* a = std::get_if<Annotation::Arrow>(&shape)) {
        const QPointF d = a->to - a->from;
        return std::hypot(d.x(), d.y()) >= 6;
    }
    if (const auto* p = std::get_if<Annotation::Pen>(&shape)) return p->points.size() >= 2;
    if (const auto* t = std::get_if<Annotation::Text>(&shape)) return !t->text.trimmed().isEmpty();
    return false;
}

// Rounded up to whole units so that a line is not cut off in the editor's integer geometry.
// beginText and fitEditor share it, which keeps the first line the same height in both.
double lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).lineSpacing()); }

} // namespace

// Starts with no tool, so clicks go through until refreshInput finds a tool or an editor. The
// canvas takes no focus itself; keys go to the parent or the text editor.
AnnotationCanvas::AnnotationCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

AnnotationCanvas::~AnnotationCanvas() {
    // The editor is a child and outlives this body, until the QWidget destructor deletes it.
    // Emptied callbacks keep it from calling into a canvas whose members are already gone.
    if (m_editor) {
        m_editor->onCommit = m_editor->onCancel = m_editor->onChange = [] {};
    }
}

void AnnotationCanvas::setTool(std::optional<AnnotationTool> tool) {
    if (m_tool == tool) return;
    // Commits while m_tool is still the text tool, so onChange runs before the switch. The
    // refreshInput below is needed again because the one in commitText saw the old tool.
    if (m_editor && m_tool == AnnotationTool::text) commitText();
    m_tool = tool;
    refreshInput();
    update();
}

void AnnotationCanvas::setStyle(const AnnotationStyle& style) {
    // Stored first, because restyleEditor reads the font size and colour from m_style.
    m_style = style;
    if (m_editor) restyleEditor();
}

QRectF AnnotationCanvas::editorFrame() const {
    if (!m_editor) return {};
    // m_editorTopLeft is y up, so the rectangle's origin is one editor height below it: a top at
    // 100 and a height of 20 give 80..100.
    return {m_editorTopLeft.x(), m_editorTopLeft.y() - m_editor->height(), double(m_editor->width()),
            double(m_editor->height())};
}

// ---- the composite ----

void AnnotationCanvas::rerender() {
    // Dropped first, so without a base no old composite remains and paintEvent draws the
    // annotations one by one. A newly assigned base does not reach the composite until this runs.
    m_rendered.reset();
    if (base) m_rendered = AnnotationRenderer::render(m_annotations, base->image, base->scale);
    refreshDisplay();
    update();
}

void AnnotationCanvas::refreshDisplay() {
    m_display = {};
    if (!backdrop()) return;
    const qreal ratio = devicePixelRatioF();
    // 200 by 100 points at a ratio of 1.5 need 300 by 150 device pixels. A composite of another
    // size is scaled once here instead of at each repaint.
    const QSize device(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    m_display = m_rendered->size() == device
                    ? *m_rendered
                    : m_rendered->scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, drawing at the origin covers the canvas's size in points rather than in
    // pixels.
    m_display.setDevicePixelRatio(ratio);
}

const QImage* AnnotationCanvas::backdrop() const {
    // The negated comparison also turns away a scale that is not a number, before the divisions
    // below.
    if (!base || !m_rendered || !(base->scale > 0)) return nullptr;
    const double w = base->image.width() / base->scale, h = base->image.height() / base->scale;
    // Allows for rounding to whole points: 301 pixels at scale 1.5 are 200.67 points and still fit
    // a canvas 201 wide. The returned pointer goes into m_rendered and is good only until the next
    // rerender.
    if (std::abs(w - width()) >= 0.5 || std::abs(h - height()) >= 0.5) return nullptr;
    return &*m_rendered;
}

void AnnotationCanvas::resizeEvent(QResizeEvent*) {
    // The composite itself does not depend on the canvas size, but whether it fits and how it is
    // scaled do, and so does the mask.
    refreshDisplay();
    refreshInput();
}

// ---- what the canvas takes ----

void AnnotationCanvas::refreshInput() {
    const bool takes = m_tool || m_editor;
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
    // Before the first annotation the selection may still be resized: the
    // handles' zones inside the canvas stay the selection's.
    const QRect inner =
        rect().adjusted(int(kHandleRadius), int(kHandleRadius), -int(kHandleRadius), -int(kHandleRadius));
    // A 100 by 50 canvas keeps an inner 88 by 38. A mask clips painting as well as input, so it
    // has to go once a drag or an editor may reach the edges. A canvas 12 points wide or less has
    // no inner part and stays unmasked.
    if (takes && m_annotations.isEmpty() && !m_editor && !m_dragStart && !inner.isEmpty())
        setMask(QRegion(inner));
    else
        clearMask();
    if (m_tool)
        setCursor(*m_tool == AnnotationTool::text ? Qt::IBeamCursor : Qt::CrossCursor);
    else
        unsetCursor();
}

// ---- mouse ----

void AnnotationCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // a right click is the selection view's (it drops the tool)
        return;
    }
    event->accept();
    activateWindow();
    if (m_editor) {
        commitText(); // the click only ends the typing
        return;
    }
    if (!m_tool) return;
    const QPointF p = fromQt(event->position());
    if (*m_tool == AnnotationTool::text) {
        beginText(p);
        return;
    }
    // The canvas refuses focus, so the keyboard is handed to the parent explicitly.
    if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
    m_dragStart = AnnotationGeometry::clamped(p, bounds());
    // Other shapes get their first m_drawing from dragTo; until then there is nothing to paint or
    // add.
    m_drawing.reset();
    if (*m_tool == AnnotationTool::pen) {
        Annotation stroke;
        // The stroke must begin with a point, because dragTo measures from points.last().
        stroke.shape.emplace<Annotation::Pen>().points.append(*m_dragStart);
        stroke.color = m_style.color;
        stroke.size = m_style.lineSize;
        m_drawing = std::move(stroke);
    }
    // Lifts the mask now that m_dragStart is set.
    refreshInput();
    update();
}

void AnnotationCanvas::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // A move event names no single button, so the held buttons are tested.
    if (event->buttons() & Qt::LeftButton) dragTo(fromQt(event->position()), event->modifiers() & Qt::ShiftModifier);
}

void AnnotationCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Empty for the release that follows a click which opened or committed the editor.
    if (!m_dragStart) return;
    dragTo(fromQt(event->position()), event->modifiers() & Qt::ShiftModifier);
    // Taken out of m_drawing before add, so the shape is not painted twice and onChange does not
    // find it both in progress and finished.
    const std::optional<Annotation> made = std::exchange(m_drawing, std::nullopt);
    m_dragStart.reset();
    update();
    if (made) add(*made);
    // add returns early for a shape that is too small, and the mask lifted for the drag still has
    // to come back.
    refreshInput();
}

void AnnotationCanvas::dragTo(const QPointF& to, bool constrained) {
    if (!m_dragStart || !m_tool) return;
    const QPointF p = AnnotationGeometry::clamped(to, bounds());
    if (m_drawing && std::holds_alternative<Annotation::Pen>(m_drawing->shape)) {
        auto& points = std::get<Annotation::Pen>(m_drawing->shape).points;
        const QPointF d = p - points.last();
        // Moves shorter than half a point are skipped, so a resting hand does not fill the stroke
        // with points.
        if (std::hypot(d.x(), d.y()) >= 0.5) points.append(p);
    } else if (auto shape = AnnotationGeometry::dragShape(*m_tool, *m_dragStart, p, constrained, bounds())) {
        // Rebuilt from the press point on each move, so pressing or releasing Shift midway takes
        // effect at once.
        m_drawing = Annotation{*shape, m_style.color, m_style.size(*m_tool)};
    }
    update();
}

void AnnotationCanvas::add(const Annotation& annotation) {
    if (!bigEnough(annotation.shape)) return; // too small to mean anything: dropped silently
    m_annotations.append(annotation);
    // Comes before onChange, so a listener that reads rendered() gets a composite with the new
    // annotation in it.
    rerender();
    refreshInput();
    onChange();
}

// ---- text ----

void AnnotationCanvas::beginText(const QPointF& p) {
    const QFont font = AnnotationRenderer::textFont(m_style.textSize);
    const double h = lineHeight(font);
    const QRectF b = bounds();
    // The click marks the middle of the first line; the text stays inside
    // the canvas: its left edge 8 points from the right, its first line
    // neither above the top nor below the bottom.
    const double x = std::clamp(p.x(), 0.0, std::max(b.width() - 8, 0.0));
    // With a height of 100 and a line of 17, a click at 50 puts the top at 58.5, one at 98 stops
    // at 100 and one at 3 is raised to 17. The min keeps the lower bound from passing the upper
    // one on a canvas lower than a line.
    const double y = std::clamp(p.y() + 0.5 * h, std::min(b.height(), h), b.height());
    m_editorTopLeft = QPointF(x, y);
    m_editorWidth = std::max(8.0, b.width() - x);

    auto* editor = new AnnotationTextView(this);
    editor->setLineWrapMode(QTextEdit::FixedPixelWidth);
    editor->setLineWrapColumnOrWidth(int(std::floor(m_editorWidth)));
    // Qt's child geometry is y down, hence height() - y. The width of 8 is a start that fitEditor
    // widens.
    editor->setGeometry(int(std::lround(x)), int(std::lround(height() - y)), 8, int(h));
    // A callback acts only while its own editor is the current one, so a late call from a closed
    // editor cannot end its successor.
    QPointer<AnnotationCanvas> canvas = this;
    QPointer<AnnotationTextView> view = editor;
    editor->onCommit = [canvas, view] {
        if (canvas && view && canvas->m_editor == view) canvas->commitText();
    };
    editor->onCancel = [canvas, view] {
        if (canvas && view && canvas->m_editor == view) canvas->cancelText();
    };
    editor->onChange = [canvas, view] {
        if (canvas && view && canvas->m_editor == view) canvas->fitEditor();
    };
    // Must be set before the calls below: restyleEditor and fitEditor do nothing without m_editor,
    // and the callbacks compare against it.
    m_editor = editor;
    restyleEditor();
    editor->show();
    fitEditor();
    editor->setFocus(Qt::MouseFocusReason);
    refreshInput();
    onChange();
}

void AnnotationCanvas::restyleEditor() {
    if (!m_editor) return;
    // Plain text throughout, so the editor's font and text colour are the
    // text's: what is shown is what the renderer will draw.
    m_editor->setFont(AnnotationRenderer::textFont(m_style.textSize));
    QPalette palette = m_editor->palette();
    const QColor ink = AnnotationColors::rgb(m_style.color);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::WindowText, ink);
    m_editor->setPalette(palette);
    // A new font changes the wrapping and the line height, so the frame is measured again.
    fitEditor();
}

void AnnotationCanvas::fitEditor() {
    if (!m_editor) return;
    QTextDocument* document = m_editor->document();
    // Wraps at the full width first, since idealWidth reports what the current layout uses.
    document->setTextWidth(std::floor(m_editorWidth));
    const double used = document->idealWidth();
    // Grows with the text up to the wrapping width: a used width of 41.3 gives 44, and an empty
    // text stays at 8 or a little more.
    const double w = std::min(m_editorWidth, std::max(8.0, std::ceil(used) + 2));
    const double h = std::max(std::ceil(document->size().height()), lineHeight(m_editor->font()));
    m_editor->setGeometry(int(std::lround(m_editorTopLeft.x())), int(std::lround(height() - m_editorTopLeft.y())),
                          int(std::ceil(w)), int(h));
    update();
}

void AnnotationCanvas::commitText() {
    if (!m_editor) return;
    const QString text = m_editor->toPlainText();
    // Built before endEditing, which clears m_editor. The full wrapping width is kept rather than
    // the fitted one, so the lines break where they did while typing.
    const Annotation annotation{Annotation::Text{text, m_editorTopLeft, m_editorWidth}, m_style.color,
                                m_style.textSize};
    endEditing();
    if (bigEnough(annotation.shape)) {
        m_annotations.append(annotation); // as typed, leading spaces and all
        rerender();
    }
    refreshInput();
    onChange();
}

void AnnotationCanvas::cancelText() {
    if (!m_editor) return;
    endEditing();
    refreshInput();
    onChange();
}

void AnnotationCanvas::endEditing() {
    // Cleared first, so a callback set off by the focus change or the hiding finds no current
    // editor and cannot commit a second time.
    AnnotationTextView* editor = std::exchange(m_editor, nullptr);
    if (!editor) return;
    const bool focused = editor->hasFocus();
    editor->onCommit = editor->onCancel = editor->onChange = [] {};
    // Focus moves before the editor is hidden; otherwise Qt would choose the next widget itself.
    if (focused && parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
    editor->hide();
    // It may be inside its own key handling.
    editor->deleteLater();
    update();
}

void AnnotationCanvas::undo() {
    if (m_editor) {
        cancelText();
        return;
    }
    if (m_annotations.isEmpty()) return;
    m_annotations.removeLast();
    rerender();
    refreshInput();
    onChange();
}

void AnnotationCanvas::clear() {
    if (m_editor) cancelText();
    m_annotations.clear();
    m_drawing.reset();
    // With the start gone, the remaining moves and the release of a running drag do nothing.
    m_dragStart.reset();
    rerender();
    refreshInput();
}

// ---- drawing ----

void AnnotationCanvas::paintEvent(QPaintEvent*) {
    if (!m_tool && m_annotations.isEmpty() && !m_editor) return;
    QPainter painter(this);
    const QImage* source = backdrop();
    // Drawn before the transform below, which would turn the image upside down. While there is no
    // markup the canvas stays see-through.
    if (source && (!m_annotations.isEmpty() || m_drawing || m_editor)) painter.drawImage(QPointF(0, 0), m_display);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps y to height() - y, so annotations can be drawn in their own y-up space: 10 on a canvas
    // 100 high lands at 90.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));
    const QSizeF size = bounds().size();
    if (!source) {
        // No composite: annotations drawn one by one, mosaics in grey.
        for (const Annotation& annotation : m_annotations)
            AnnotationRenderer::draw(painter, annotation, size, nullptr);
    }
    // A shape still being dragged is not in the composite, so it is painted on top.
    if (m_drawing) AnnotationRenderer::draw(painter, *m_drawing, size, source);
    if (m_editor) {
        const QRectF frame = editorFrame().adjusted(-4, -3, 4, 3);
        QPen pen(QColor::fromRgbF(0, 0, 0, 0.6f), 1, Qt::CustomDashLine);
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        pen.setColor(Qt::white);
        // Shifts the white dashes by one dash length into the gaps of the dark ones, so the frame
        // shows on light and dark captures.
        pen.setDashOffset(3);
        painter.setPen(pen);
        painter.drawRect(frame);
    }
}
