#pragma once

#include <QLabel>
#include <QPlainTextEdit>

// The feedback message's editor: plain text, Tab moves the focus, and the
// placeholder lies over the empty editor until a character is typed or an
// input-method composition starts. Text set from outside never replaces
// the contents while a composition is open.
class FeedbackEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit FeedbackEditor(const QString& placeholder, QWidget* parent = nullptr);

    bool composing() const { return m_composing; }
    bool placeholderShown() const { return !m_placeholder->isHidden(); }
    // Sets the text unless it already reads so or a composition is open.
    void follow(const QString& text);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePlaceholder();

    QLabel* m_placeholder;
    bool m_composing = false;
};
