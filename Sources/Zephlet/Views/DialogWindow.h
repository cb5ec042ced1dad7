#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

// The window every dialog of the program uses (settings, first run,
// feedback): Ctrl+W closes it, Ctrl with a digit asks it to select a tab,
// and Tab and Shift-Tab move the focus in reading order (KeyLoop), the
// page first, then the window's tool bar. The program's command modifier is Qt's
// own mapping: Ctrl on Linux.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    struct WindowKey {
        enum class Kind { close, tab } kind = Kind::close;
        int index = 0; // for `tab`: zero-based
        bool operator==(const WindowKey&) const = default;
    };

    // What a key-down means to the window, in the program's key codes and
    // flags (`Platform::KeyFlags`; Ctrl arrives as the command flag) with
    // the characters the key types without modifiers. Nothing for keys the
    // window leaves to its widgets. The hot-key recorder asks it too.
    static std::optional<WindowKey> windowKey(std::uint16_t keyCode, std::uint64_t flags,
                                              const QString& charactersIgnoringModifiers);
    // The same for a Qt key event (position from the X key code where Qt
    // has it, else from Qt's key).
    static std::optional<WindowKey> windowKey(const QKeyEvent& event);

    explicit DialogWindow(QWidget* parent = nullptr);
    ~DialogWindow() override;

    // The page area: its widgets come first in the Tab loop and its height
    // is what WindowFit fits. The whole window when none is set.
    void setContentArea(QWidget* area) { m_content = area; }
    QWidget* contentArea() const { return m_content ? m_content : const_cast<DialogWindow*>(this); }

    // Asked for Ctrl+digit; true when it handled the tab index. Only the
    // settings window sets it.
    std::function<bool(int index)> selectTab;

    // Fits the window to a page height (WindowFit).
    void fitContent(double height);

    // The Tab loop's answer from `from`, focused; false when the loop has
    // none (Qt's own chain then runs).
    bool moveFocus(QWidget* from, bool forward);

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);

    QWidget* m_content = nullptr;
};
