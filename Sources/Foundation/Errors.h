#pragma once

#include <QString>

#include <variant>

// Errors as the program reports them: an on-device translation error by
// case, or any other error as a domain and an integer code.
enum class TranslationError {
    unsupportedSourceLanguage,
    unsupportedTargetLanguage,
    unsupportedLanguagePairing,
    unableToIdentifyLanguage,
    nothingToTranslate,
    internalError,
    notInstalled,
    alreadyCancelled,
    other,
};

struct DomainError {
    QString domain;
    qint64 code = 0;
    QString message; // for people; never part of the stable code
};

// The domain of network errors; codes follow the URL-loading convention
// (-1001 timed out, -1009 offline, ...), so log codes stay stable.
inline const QString kURLErrorDomain = QStringLiteral("NSURLErrorDomain");

using AnyError = std::variant<TranslationError, DomainError>;
