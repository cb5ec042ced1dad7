#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Errors.h"

namespace Platform {

// Whether the device can translate one direction (source to target).
enum class PackStatus {
    installed,   // translates now
    supported,   // translates once the language data is installed
    unsupported, // cannot translate this direction at all
};

struct PackAvailability {
    PackStatus status = PackStatus::unsupported;
    // For `supported`: the system package that brings the language data.
    QString package;
    bool operator==(const PackAvailability&) const = default;
};

// One text of a batch. The client identifier comes back with its response,
// so the caller can tell which answer belongs to which text.
struct TranslationRequest {
    QString sourceText;
    std::optional<QString> clientIdentifier;
};

struct TranslationResponse {
    QString sourceText;
    QString targetText;
    std::optional<QString> clientIdentifier;
};

// A failed on-device translation, by case (logged with Log::error(error())).
class TranslationFailure : public std::exception {
public:
    explicit TranslationFailure(TranslationError error, QString detail = {})
        : m_error(error), m_detail(std::move(detail)), m_what(m_detail.toUtf8()) {}
    TranslationError error() const { return m_error; }
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    TranslationError m_error;
    QString m_detail;
    QByteArray m_what;
};

// A translation session for one direction. Languages are BCP-47
// identifiers ("en", "es", "zh-Hans"). Every call is asynchronous: the
// engine works off the main thread and the result arrives on it. A failed
// call throws TranslationFailure.
class TranslationSession {
public:
    virtual ~TranslationSession() = default;

    virtual QString source() const = 0;
    virtual QString target() const = 0;

    // Translates one text.
    virtual Task<TranslationResponse> translate(QString text) = 0;
    // Translates many texts in one call. There is at most one response per
    // request, carrying its request's client identifier; a text the engine
    // gave no usable answer for has no response (the caller falls back).
    // Responses may come in any order.
    virtual Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) = 0;
    // Makes the direction ready to answer: the engine is started and has
    // loaded its language data, so the next text is translated without
    // that wait. When the language data is missing it fails with
    // notInstalled; the detail names the package to install.
    virtual Task<void> prepareTranslation() = 0;
};

// The on-device translation engine of the desktop.
class OnDeviceTranslation {
public:
    virtual ~OnDeviceTranslation() = default;

    // Every language the engine can translate from or to once its data is
    // installed, as BCP-47 identifiers.
    virtual Task<QStringList> supportedLanguages() = 0;
    // Availability of one direction. Never fails.
    virtual Task<PackAvailability> status(QString source, QString target) = 0;
    // A session for one direction. Making one never fails; its calls do
    // when the direction cannot be translated.
    virtual std::shared_ptr<TranslationSession> session(QString source, QString target) = 0;
    // Warms a direction up ahead of use (the input bar, once it knows its
    // languages): what prepareTranslation() of a session for it does, and
    // fails as that does. Sessions of one direction share the warm engine.
    virtual Task<void> prepare(QString source, QString target);
};

} // namespace Platform
