#pragma once

#include <QString>

#include <optional>

// The notice line the input bar shows for a glossary term that seems not
// to have been applied.
namespace GlossaryNotice {

// "术语可能没套上：<source> → <target>", with "不翻" for a term kept as
// written.
QString missed(const QString& source, const std::optional<QString>& target);

} // namespace GlossaryNotice
