#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include <array>
#include <functional>

// A text field of the bar: plain text only, no frame, on the bar's own
// background, growing from one line to `maxLines` (and no taller than
// `heightCap`) as the text wraps and scrolling beyond. Only the lines it
// shows are measured, so a very long text costs no more than a short one
// to size. Return (without Shift) and Tab go to the callbacks; Shift+Return
// starts a new line. A text written right to left starts at the right edge.
// A keystroke in a very long paragraph shapes it once: its glyphs are kept
// for the caret and the paint, and the fonts that fill in for the field's
// own are named in its font, not searched for at every character.
class BarField final : public QPlainTextEdit {
public:
    explicit BarField(QWidget* parent = nullptr);

    std::function<void()> onReturn = [] {};
    // Answers whether Tab was handled; unhandled, it keeps its usual meaning.
    std::function<bool()> onTab = [] { return false; };

    int maxLines = 5;
    // The most pixels the field grows to (none when it answers 0 or less).
    std::function<double()> heightCap = [] { return 0.0; };
    // Shows text that can be selected but not edited (the translation on
    // show): no caret, no keyboard focus.
    void setShowOnly();
    // The text colour (invalid: the bar's own).
    void setInk(const QColor& ink);
    // The colour the text is drawn in.
    QColor ink() const;
    // A faint box behind the text (the translation while it is edited).
    void setBoxed(bool on) {
        boxed = on;
        applyColors();
    }
    int minWidth = 0;
    // The text the field's natural width follows (the shown text, or the
    // placeholder when empty); the field's own text when not set.
    void setSizingText(const QString& text);
    // Hides the text (it stays in the field and keeps the focus).
    void setTextHidden(bool hidden);
    // Replaces the text unless it already is that, keeping the caret at the
    // end (a write from outside, not the user's typing).
    void setTextFromModel(const QString& text);

    // The field's text, as toPlainText() gives it, built once per change:
    // sizing asks for it several times a keystroke.
    QString plainText() const;

    int naturalWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();
    void followLines();
    void textChangedAt(int position, int added);
    // `wrappedHeight` of a text in the field's font, limits and cap,
    // remembered: sizing asks the same question several times a keystroke
    // (the scroll bar, the layout's widths), and the translation on show
    // asks it at every keystroke typed in the source.
    double measuredHeight(const QString& text, double width, bool* more) const;
    // What was measured, by the characters it read: with lines left over
    // only those, so typing past them (at the end of a long text) measures
    // nothing again.
    struct Measured {
        QString text;
        QFont font;
        double width = -1;
        int maxLines = 0;
        double cap = 0;
        double height = 0;
        bool more = false;
        bool fits(const QString& other) const { return more ? other.startsWith(text) : other == text; }
    };
    mutable std::array<Measured, 3> m_measured;
    mutable size_t m_nextMeasured = 0;
    struct Widest {
        QString text;
        QFont font;
        double width = -1;
        bool cut = false; // settled before the end of the text
        bool fits(const QString& other) const { return cut ? other.startsWith(text) : other == text; }
    };
    mutable Widest m_widest;
    bool m_applyingColors = false;
    bool boxed = false;
    QString m_sizingText;
    bool m_hasSizingText = false;
    bool m_textHidden = false;
    QColor m_ink;
    int m_caretWidth = 1;
    // The families this field named in its font: the face its own font
    // resolves to for Latin (when it had to be named), and the fonts found
    // to fill in for it, in the order found.
    QString m_face;
    QStringList m_fallbacks;
    mutable QString m_plainText;
    mutable bool m_plainTextKnown = false;
};

// The height of a text's first lines when wrapped at a width: at most
// `maxLines` of them and, when `maxHeight` is above 0, no more than fit in
// it (always one). `more` tells whether lines are left over. Only those
// lines are laid out, whatever the text's length.
// `read` tells how many of the text's first characters settled it: any
// text that starts with them has the same height.
double wrappedHeight(const QString& text, const QFont& font, double width, int maxLines, double maxHeight,
                     bool* more, qsizetype* read = nullptr);
// The widest line of a text, each on one line, measured no further than
// `limit` (a wider line counts as `limit`). `read` as above.
double widestLine(const QString& text, const QFont& font, double limit, qsizetype* read = nullptr);
