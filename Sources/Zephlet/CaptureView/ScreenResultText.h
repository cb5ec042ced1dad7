#pragma once

#include <QLabel>
#include <QString>

// One translated text of a capture's text page: plain text in the system
// font at 15 points, greyed while it is a draft, selectable, and laid out
// right to left, full width, when its language's script runs that way.
class ScreenResultText final : public QLabel {
public:
    ScreenResultText(const QString& text, const QString& language, bool draft, QWidget* parent = nullptr);
    void set(const QString& text, bool draft);
    bool draft() const { return m_draft; }

    static bool rightToLeft(const QString& language);

private:
    QString m_language;
    bool m_draft = false;
};
