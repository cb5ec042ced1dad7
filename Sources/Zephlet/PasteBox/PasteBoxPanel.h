#pragma once

#include <QImage>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Platform/KeyEvent.h"
#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxLayout.h"
#include "Zephlet/PasteBox/PasteBoxWarmup.h"

// The text view of the paste box: a plain-text editor (undo on, no
// substitutions) whose keys go through the box's routing first. Its
// callbacks answer true when they handled a key.
class PasteBoxTextView final : public QTextEdit {
public:
    explicit PasteBoxTextView(QWidget* parent = nullptr);

    std::function<bool(const QKeyEvent&)> onKeyIn;
    std::function<bool(const QKeyEvent&, PasteBox::Handoff)> onHandoffKey;
    std::function<bool(const QKeyEvent&)> onReturn;
    std::function<bool()> onEscape;
    std::function<void()> onChange;
    // An input method's event was handled (on X11 a key the method takes
    // comes this way, never as a key press).
    std::function<void()> onInputMethod;
    bool muted = false;
    bool changedWhileMuted = false;

    bool composing() const { return m_composing; }
    // The box's key routing; `direct` skips it (the warm-up's probe).
    void routeKey(QKeyEvent* event, bool direct = false);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool m_composing = false;
};

// The box laid over a chat application's input area: a frameless tool
// window that stays on top and is shown without activation; it takes the
// keyboard only when asked. The text starts exactly at the text area's
// left edge; the window reaches 4 points further left, painted alike.
// After a draft in the chat input the box is see-through, and the typing
// starts after the draft (the lines above it as the first block's top
// margin, the draft's part of its line as the first line's indent). Main
// thread only.
class PasteBoxPanel final : public QWidget {
public:
    PasteBoxPanel();
    ~PasteBoxPanel() override;

    // The window reaches this far left of the text, painted alike.
    static constexpr double kLeftReach = 4;

    std::function<void()> onTextChange;
    // The box became or stopped being the window that gets typed keys.
    std::function<void()> onKeyChange;
    // The warm-up's outcome: result, probes, milliseconds.
    std::function<void(const QString&, int, int)> onWarmup;
    // Cleared while the keyboard is being handed to the chat application:
    // the box cannot take it then.
    bool allowsKey = true;

    // Makes the box the window that gets typed keys, with its text view
    // focused (no warm-up: the caller starts one).
    void takeKeyboard();
    bool hasKeyboard() const;
    // Asked to take the keyboard within the last 1.5 s and not key: a
    // notice that the box lost the keyboard now is the late word of an
    // earlier hand-over, not the user leaving it.
    bool takingKeyboard() const;
    // Gives the keyboard away and stays on screen: the window stops taking
    // focus, `askApp` asks the chat window to take the keyboard, and a box
    // still key then is ordered out and straight back without activation.
    void releaseKeyboard(const std::function<void()>& askApp);
    // A fresh warm-up when the box has the keyboard (the running one is
    // cancelled).
    void startWarmup();
    bool warmingUp() const { return m_warmup != nullptr; }
    // The caret in global program coordinates, 1 point wide; none while
    // the box is hidden.
    std::optional<QRectF> caretRect() const;

    // Lays the box over the text area and shows it; the look is built
    // again only when the box or the profile changed or the box was hidden.
    void present(const PasteBox::Box& box, const PasteBox::Profile& profile);
    void hide();
    // Out of sight while its chat window moves. A box that holds the
    // keyboard keeps it, shrunk to a point and see-through: on X11 a
    // focused window that goes leaves the keyboard nowhere until the
    // window manager picks another, and keys typed then are lost; kept,
    // they go into the box, which comes back with the next present. A box
    // without the keyboard simply goes.
    void stepAside();
    bool aside() const { return m_aside; }
    // Goes, but a box that holds the keyboard gives it away first: `askApp`
    // asks the chat window to take it, and the window goes once the
    // keyboard has left it, or after 1.5 s. A present brings it back.
    void goAway(const std::function<void()>& askApp);
    // On screen for the user: visible and not stepping aside.
    bool shown() const { return isVisible() && !m_aside; }
    // Fades out in 0.1 s, then hides and calls `then`; a later present or
    // fade voids it.
    void fadeOut(std::function<void()> then);
    // Hides the text and holds back change reports; uncovering reports
    // one change made meanwhile.
    void cover(bool covered);

    // Without a compositing manager a see-through window shows black: the
    // box over a draft paints the chat input's pixels captured beneath it
    // instead (the window's whole area, 4 points reach included).
    bool needsBackdrop() const { return m_backdropMode; }
    void setBackdrop(const QImage& image);
    bool hasBackdrop() const { return !m_backdrop.isNull(); }

    // The first key after the box became key: whole milliseconds from its
    // arrival to the next turn of the main loop (after the text view handled
    // it), since the box took the keyboard, and whether it composes.
    std::function<void(int lag, int sinceTake, bool composing)> onFirstKey;

    void setText(const QString& text);
    QString settledText() const;

    PasteBoxTextView& textView() { return *m_text; }
    const std::optional<PasteBox::Profile>& profile() const { return m_profile; }
    const std::optional<PasteBox::DraftStart>& draftStart() const { return m_draftStart; }
    PasteBox::Baselines baselines() const { return m_baselines; }
    // How often present() built the look (tests).
    int looksBuilt() const { return m_looksBuilt; }
    int fades() const { return m_fades; }
    bool opaque() const { return !m_draftStart.has_value(); }
    // Where the box's text layout puts the first line's baseline below the
    // line's top, in a line `lineHeight` high (the font's own line without
    // one).
    static double naturalBaseline(const QFont& font, double lineHeight);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class WarmupAdapter;
    void apply(const PasteBox::Profile& profile, PasteBox::RGB background);
    void applyLifts();
    bool keyArrived(const QKeyEvent& event);
    void reportFirstKey();
    void dropWarmup();
    void goWhenKeyboardLeft(int generation, double since);

    PasteBoxTextView* m_text = nullptr;
    std::optional<PasteBox::Profile> m_profile;
    std::optional<PasteBox::Box> m_box;
    std::optional<PasteBox::DraftStart> m_draftStart;
    PasteBox::Baselines m_baselines;
    int m_looksBuilt = 0;
    int m_fades = 0;
    bool m_lifting = false;
    bool m_takingByCode = false;
    bool m_hadKeyboard = false;
    double m_keyTakenAt = -1e9;
    bool m_firstKeyLogged = true;
    bool m_aside = false;
    double m_takeAskedAt = -1e9;
    bool m_backdropMode = false;
    QImage m_backdrop;
    std::shared_ptr<WarmupAdapter> m_adapter;
    std::shared_ptr<PasteBox::Warmup> m_warmup;
};
