#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

#include "Zephlet/Text/TermGuard.h"

// Built-in rewrites applied before on-device translation between Chinese and
// English: shop and trade jargon, software jargon, Chinese discount notation
// and shop wording. Not shown to the user, not editable.
class TermGuard::Glossary {
public:
    using Pair = std::pair<QString, QString>;

    // Chinese term to English text.
    static const QList<Pair>& zhToEn();
    // English term to Chinese text.
    static const QList<Pair>& enToZh();
    // Ordered (pattern, replacement) pairs of Chinese wording.
    static const QList<Pair>& zhNormalize();
    // 一…九 and 1…9 to their values.
    static const QHash<QChar, int>& discountDigits();
};
