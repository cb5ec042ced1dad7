#pragma once

#include <QString>
#include <QUrl>

// Addresses of the maker's privacy page.
namespace PrivacyPolicy {

// The website's base address (a secure address ending in "/"): the
// packaging value "ZephletWebsiteURL" when it is an https address, else
// https://zephlet.app/.
QUrl websiteBase();

// The address of one section of the privacy page: the base, the language
// prefix ("zh-hans/" for "zh-Hans"; none for English or a language the
// interface does not offer), "privacy/" and the section as the fragment.
QUrl url(const QString& section, const QString& language);
QUrl url(const QString& section); // in the interface language

} // namespace PrivacyPolicy
