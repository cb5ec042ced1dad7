#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <variant>

#include "Zephlet/CaptureView/Annotation.h"

class AnnotationCanvas;

// One choice of the style bar: a size (of the bar's tool) or a colour. It
// draws itself, fires on a release inside it and is a radio button to
// accessibility, named "capture.style.size.<size>" or
// "capture.style.color.<colour>" with its title as the accessible name.
class AnnotationStyleButton final : public QWidget {
public:
    using Choice = std::variant<AnnotationSize, AnnotationColor>;
    AnnotationStyleButton(Choice choice, AnnotationTool tool, QWidget* parent = nullptr);

    const Choice choice;
    const AnnotationTool tool;
    std::function<void()> onClick = [] {};
    bool isOn() const { return m_on; }
    void setOn(bool on);
    bool hovering() const { return m_hovering; }
    // The choice's name in the interface language; sizes are named for
    // the tool (thin/regular/thick lines, small/mid/large text and mosaic).
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_on = false;
    bool m_hovering = false;
};

// The small dark strip of choices beside the capture toolbar while an
// annotation tool is chosen: three sizes and, but for mosaic, six colours.
// A click changes `style` and reports the whole new style through
// `onChange`. It is 36 points high and sizes its own width; clicks on its
// background go nowhere.
class AnnotationStyleBar final : public QWidget {
public:
    explicit AnnotationStyleBar(QWidget* parent = nullptr);

    std::function<void(const AnnotationStyle&)> onChange = [](const AnnotationStyle&) {};
    AnnotationTool tool = AnnotationTool::rectangle;
    AnnotationStyle style;

    // Remakes the buttons for `tool` and lays them out.
    void rebuild();
    // Marks the buttons of `style` (for `tool`) as on.
    void refresh();

    // Gives the canvas the stored style, and every style picked here is
    // stored and handed to the canvas.
    void attach(AnnotationCanvas* canvas);
    // Hidden while the canvas has no tool or a translation is shown;
    // otherwise shows the canvas's tool and style.
    void follow(const AnnotationCanvas& canvas, bool translationShown);
    // Where the bar goes beside a toolbar frame (all y up): left-aligned
    // with the tool's button (`buttonMinX` from the toolbar's left), 6
    // points off the toolbar on the side away from the selection when it
    // fits, kept 4 points inside `bounds`.
    static QRectF place(const QSizeF& size, const QRectF& toolbar, double buttonMinX, const QRectF& bounds,
                        bool toolbarAbove);

    const QList<AnnotationStyleButton*>& buttons() const { return m_buttons; }
    QWidget* separator() const { return m_separator; }

    static constexpr int kHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void apply(const AnnotationStyleButton::Choice& choice);

    QList<AnnotationStyleButton*> m_buttons;
    QWidget* m_separator = nullptr;
};
