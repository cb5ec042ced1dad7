/*
 * Texts are looked up through tr_ again on each call, so nothing is cached here. The other
 * functions work only on their arguments and keep no state, which leaves callers free to use them
 * in any order.
 */
#include "Zephlet/InputBar/BarTexts.h"

#include "Zephlet/Core/Localized.h"

namespace BarTexts {

QString placeholder() { return tr_("InputBar", "input.placeholder", "用你的语言打字…"); }
QString hint() { return tr_("InputBar", "input.hint", "回车填入 · Tab 改译文 · Esc 收起 · 拖这行挪开，双击回原位"); }
QString backLabel() { return tr_("InputBar", "input.back.label", "译文意思："); }
QString screenHint() { return tr_("InputBar", "input.screenHint", "给录屏权限，输入条位置更准"); }
QString singleHint() { return tr_("InputBar", "input.single.hint", "回车换成译文 · Esc 隐藏 · 拖动挪开，双击回原位"); }
QString voiceListening() { return tr_("Voice", "voice.listening", "正在听… 松开填入"); }
QString onlinePending() { return tr_("Online", "screen.onlinePending", "联网翻译中…"); }

// "译文意思：" comes back unchanged, while "Meaning:" gains one space at its end. An empty label gives
// a single space.
QString backPrefix(const QString& label) {
    const QString trimmed = label.trimmed();
    return trimmed.endsWith(QChar(0xFF1A)) ? trimmed : trimmed + QLatin1Char(' ');
}

bool isRightToLeft(const QString& languageID) {
    if (languageID.isEmpty()) return false;
    // QLocale names use underscores, so "he-IL" is looked up as "he_IL"; the copy is needed
    // because replace() edits in place. An unknown name yields the C locale, which counts as left
    // to right.
    const QLocale locale(QString(languageID).replace(QLatin1Char('-'), QLatin1Char('_')));
    return locale.language() != QLocale::C && locale.textDirection() == Qt::RightToLeft;
}

QString arrow(const QLocale& interfaceLocale) {
    return interfaceLocale.textDirection() == Qt::RightToLeft ? QStringLiteral("↲") : QStringLiteral("↳");
}

QString forDisplay(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // "a\r\nb" gets one separator, not two: the carriage return is skipped here and the
            // line feed adds it next round.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) continue;
            out.append(QChar::LineSeparator);
        } else if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar(0x0B) ||
                   c == QChar(0x0C) || c == QChar(0x85)) {
            out.append(QChar::LineSeparator);
        } else if (c == QLatin1Char('\t')) {
            // Tabs and line feeds are control characters too, so their branches must stand before
            // the category test that drops the rest.
            out.append(QLatin1Char(' '));
        } else if (c.category() == QChar::Other_Control) {
            continue;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace BarTexts
