// Feeds arbitrary bytes through what the feedback path takes from outside:
// the endpoint's reply (the verdict), and the message itself (the request
// body with its byte budget, the mail draft with its length limit, the
// reply-address pattern). Crashes, sanitizer reports and broken invariants
// abort.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Zephlet/Feedback/FeedbackFormModel.h"
#include "Zephlet/Feedback/FeedbackInfo.h"
#include "Zephlet/Feedback/FeedbackRequest.h"
#include "Zephlet/Feedback/FeedbackService.h"
#include "Zephlet/Feedback/MailDraft.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (FuzzSupport::start(), true);
    (void)ready;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Only a JSON object whose "ok" is the boolean true is accepted.
    if (FeedbackService::accepted(200, bytes)) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (!document.isObject() || document.object().value(QStringLiteral("ok")) != QJsonValue(true))
            FuzzSupport::fail("a reply without \"ok\": true was accepted", QString::fromUtf8(bytes));
    }
    if (FeedbackService::accepted(201, bytes)) FuzzSupport::fail("a status other than 200 was accepted", {});

    // The same bytes as a message: as UTF-8, and as raw UTF-16 (lone
    // surrogates and all).
    const QString utf8 = QString::fromUtf8(bytes);
    const QString utf16(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    FeedbackInfo info;
    info.version = QStringLiteral("1.0");
    info.build = utf8.left(40);
    info.os = utf16.left(300);
    info.lang = QStringLiteral("en");
    for (const QString& message : {utf8, utf16}) {
        const QByteArray body = FeedbackRequest::body(message, QString(), info);
        if (body.size() > FeedbackRequest::kMaxBody)
            FuzzSupport::fail("the body passed its budget", message);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            FuzzSupport::fail("the body is not a JSON object", message);
        const QString sent = document.object().value(QStringLiteral("message")).toString();
        const QString trimmed = FeedbackRequest::trimmed(message);
        // (A lone surrogate travels escaped and reads back as U+FFFD.)
        const bool wellFormed = QString::fromUtf8(trimmed.toUtf8()) == trimmed;
        if (wellFormed && !trimmed.startsWith(sent))
            FuzzSupport::fail("the body's message is not a prefix of the message", message);

        const MailDraft::Draft draft =
            MailDraft::make(MailDraft::mailtoPrefix(QStringLiteral("help@example.com")), {"1", "2", "os"}, message);
        if (draft.url.size() > MailDraft::kMaxURL) FuzzSupport::fail("the draft passed its length", message);
        for (QChar c : draft.url)
            if (c.unicode() > 0x7E || c.unicode() < 0x21) FuzzSupport::fail("the draft is not plain ASCII", message);

        (void)FeedbackFormModel::emailAccepted(FeedbackFormModel::normalisedEmail(message.left(300)));
        (void)FeedbackRequest::clip(message, qsizetype(size % 64));
    }
    return 0;
}
