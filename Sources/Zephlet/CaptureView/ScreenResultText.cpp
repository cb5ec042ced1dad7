#include "Zephlet/CaptureView/ScreenResultText.h"

#include <QLocale>
#include <QPalette>

ScreenResultText::ScreenResultText(const QString& text, const QString& language, bool draft, QWidget* parent)
    : QLabel(parent), m_language(language) {
    QFont f = font();
    f.setPointSizeF(15);
    setFont(f);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    const bool rtl = rightToLeft(language);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_draft = !draft; // so set() applies the colour
    set(text, draft);
}

void ScreenResultText::set(const QString& text, bool draft) {
    if (this->text() != text) setText(text);
    if (m_draft == draft) return;
    m_draft = draft;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, draft ? palette().color(QPalette::PlaceholderText)
                                           : QPalette().color(QPalette::WindowText));
    setPalette(p);
}

bool ScreenResultText::rightToLeft(const QString& language) {
    if (language.isEmpty()) return false;
    return QLocale(language).textDirection() == Qt::RightToLeft;
}
