#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The mail fall-back's draft: the body with the installation's header
// lines, RFC 3986 encoding, and the draft address kept within 7000
// characters by shortening the message at a character boundary. No
// widgets.
namespace MailDraft {

inline constexpr qsizetype kMaxURL = 7000;

struct Header {
    QString version; // "unknown" when the packaging names none
    QString build;   // as it is, not reduced to digits
    QString os;      // the system's pretty name and kernel

    static Header current();
};

// The subject of every draft.
QString subject();
// The support address, or nothing when the packaging names none.
std::optional<QString> supportAddress();

// The message's lines, split at every line break (LF, VT, FF, CR, CR LF,
// NEL, LS, PS); empty lines, also a last one, are kept.
QStringList lines(const QString& message);
// "Version: …", "Edition: Website", "System: …", an empty line, then the
// message's lines, joined by CR LF.
QString body(const Header& header, const QString& message);
// UTF-8 percent-encoding keeping only the unreserved characters.
QString encoded(const QString& text);

// "mailto:<address>?subject=…&body=" and the web-mail page's equivalent;
// the encoded body follows either.
QString mailtoPrefix(const QString& address);
QString composePrefix(const QString& composePage, const QString& address);

struct Draft {
    QString url;
    bool shortened = false;
};
// The draft address for the message: whole when it fits 7000 characters,
// else the longest prefix of whole characters that fits with "…", two line
// breaks and the note (the caller then puts the whole message on the
// clipboard).
Draft make(const QString& prefix, const Header& header, const QString& message);

} // namespace MailDraft
