#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Tidying of text read from an image or translated for one, and the source
// language of read text. Pure functions.
namespace TextRecognizer {

// Whether a character (grapheme cluster) counts as CJK: one of its scalars
// is a CJK symbol, kana, Han or a full-width form (Hangul is not).
bool isCJK(const QString& character);

// Drops every single space that stands between two CJK characters.
QString tidyCJKSpacing(const QString& text);

// Joins lines, with a space only where the script needs one.
QString join(const QStringList& lines);

// What deciding the source language needs of language detection and the
// language recogniser.
struct LanguageTools {
    // The recogniser's dominant language of a text.
    std::function<std::optional<QString>(const QString& text)> dominant;
    // The recogniser's single most likely language with its probability.
    std::function<std::optional<std::pair<QString, double>>(const QString& text)> best;
    // Language detection among the supported identifiers.
    std::function<QString(const QString& text, const QStringList& supported, const std::optional<QString>& previous,
                          const QString& native, const QString& foreign)>
        detect;
    // Fewer than 4 words.
    std::function<bool(const QString& text)> isShort;
    // The comparison key of a language identifier.
    std::function<QString(const QString& identifier)> key;
    // Whether the text's letters fit the language.
    std::function<bool(const QString& text, const QString& language)> lettersFit;
    // Whether a letter is of the Latin script as language detection counts
    // it (unset: Unicode's script).
    std::function<bool(char32_t scalar)> isLatin;
};

// The source language of read text, or nothing. Without detect, isShort,
// key and lettersFit only the recogniser's dominant language is used.
std::optional<QString> sourceLanguage(const QString& text, const QStringList& supported, const QString& native,
                                      const QString& foreign, const LanguageTools& tools);

// The program's own tools: language detection and the platform recogniser.
LanguageTools defaultLanguageTools();

// The source language of read text with the program's own tools.
std::optional<QString> sourceLanguage(const QString& text, const QStringList& supported, const QString& native,
                                      const QString& foreign);

} // namespace TextRecognizer
