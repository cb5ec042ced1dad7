#include "Zephlet/Reading/ReadingSwitches.h"

#include <QChar>
#include <QtGlobal>

#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/Text.h"

namespace ReadingOCR {

namespace {

QSet<QString> characterSet(const QString& characters) {
    QSet<QString> set;
    for (const QString& c : Text::characters(characters))
        set.insert(c);
    return set;
}

} // namespace

bool stackedChoice(const std::optional<QByteArray>& oldVariable, const QStringList& arguments) {
    if (oldVariable && *oldVariable == "1") return false;
    return !arguments.contains(QStringLiteral("--f3a-old"));
}

bool useStacked() {
    // Function-local statics are initialised once, thread-safely.
    static const bool value = [] {
        const std::optional<QByteArray> variable =
            qEnvironmentVariableIsSet("ZL_F3A_OLD") ? std::optional(qgetenv("ZL_F3A_OLD")) : std::nullopt;
        return stackedChoice(variable, LaunchArguments::current());
    }();
    return value;
}

const QSet<QString>& iconLike() {
    static const QSet<QString> set = characterSet(QStringLiteral("丨口日曰目回田囗凵冂门卜"));
    return set;
}

const QSet<QString>& barOrRingLetters() {
    static const QSet<QString> set = characterSet(QStringLiteral("IilLoO"));
    return set;
}

const QSet<QString>& negations() {
    static const QSet<QString> set = characterSet(QStringLiteral("不没沒别別非无無未否莫勿안못않없"));
    return set;
}

QList<double> voteScales(double backingScale) {
    if (backingScale >= 2) return {1, 2, 3};
    return {2, 3, 4};
}

bool hasKana(const QString& text) {
    int kana = 0;
    int han = 0;
    for (char32_t c : Text::scalars(text)) {
        if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA)) ++kana;
        else if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) ++han;
    }
    return kana >= 2 || (kana == 1 && han >= 2);
}

bool hanOrHangul(const QString& character) {
    for (char32_t c : Text::scalars(character))
        if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
            (c >= 0xAC00 && c <= 0xD7AF))
            return true;
    return false;
}

} // namespace ReadingOCR

namespace ReadingText {

bool isChatTimeStamp(const QString& text) {
    static const QString pattern = QStringLiteral(
        "^\\s*((上午|下午|凌晨|早上|中午|晚上|午前|午後|오전|오후)?\\s?\\d{1,2}[:.：]\\d{2}(\\s?[AaPp]\\.?\\s?[Mm]\\.?)?)?"
        "[\\s✓✔√]*$");
    return PlatformRegex::get(pattern, false).match(PlatformRegex::matchable(text)).hasMatch();
}

bool notWorthTranslating(const QString& text) {
    if (isChatTimeStamp(text)) return true;
    for (char32_t c : Text::scalars(text)) {
        const QChar::Category category = QChar::category(c);
        const bool letterOrMark = (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) ||
                                  (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing);
        if (letterOrMark && !ReadingOCR::iconLike().contains(QString::fromUcs4(&c, 1))) return false;
    }
    return true;
}

} // namespace ReadingText
