#pragma once

#include <QTextEdit>

#include "Zephlet/Painting/PaintBlock.h"

// One painted translation over a capture, as read-only text the user can
// select and copy. Its text sits where the baked image draws it: laid out
// at the block's width less the indent, shifted up by the block's shift and
// clipped to the block's rectangle. Copying gives each kept piece's own
// text in place of its picture, by Ctrl+C and by the standard menu alike.
// The document stays laid out in points, as the image is; a view shown
// larger or smaller than its capture draws it and reads the pointer through
// the view's factor, so its lines break where the image's do at any size.
class CaptureBlockTextView final : public QTextEdit {
public:
    explicit CaptureBlockTextView(PaintBlock block, QWidget* parent = nullptr);

    const PaintBlock& block() const { return m_block; }
    // Places the view for its block, `factor` widget pixels per point.
    void place(double factor);
    double factor() const { return m_factor; }
    // The selection as plain text, kept pieces as their texts.
    QString selectedPlainText() const;
    // Puts the selection on the clipboard; nothing without a selection.
    void copySelection();

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Hands a pointer event to the text at the document's points.
    template <typename Handler> void inPoints(QMouseEvent* event, Handler handler);

    PaintBlock m_block;
    double m_factor = 1;
};
