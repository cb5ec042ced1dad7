#include "Zephlet/Text/Glossary/GlossaryNotice.h"

#include "Zephlet/Core/Localized.h"

namespace GlossaryNotice {

QString missed(const QString& source, const std::optional<QString>& target) {
    const QString shown = target ? *target : tr_("Glossary", "glossary.keep", "不翻");
    return tr_("Glossary", "glossary.notice.missed", "术语可能没套上：") + source + QStringLiteral(" → ") + shown;
}

} // namespace GlossaryNotice
