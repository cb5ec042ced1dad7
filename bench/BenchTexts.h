#pragma once

#include <QString>

#include "Zephlet/Text/Text.h"

namespace BenchTexts {

// A 200-character Chinese/English chat sentence with a URL, a handle and a
// number, as the input bar sends it for translation.
inline QString chatSentence() {
    QString s = QStringLiteral(
        "亲，刚才和 @lisa_wang 确认过了，这批大货订单可以打八折，我们下周一之前会把报价单和样品费的明细发给你，"
        "详细的规格、包装要求和交期请看这个链接 https://example.com/orders/2024/spec?id=88 里面的说明，"
        "另外 version 2.14.3 的系统已经上线，如果有任何问题可以随时联系我们的客服团队，我们会尽快回复你，谢谢！");
    while (Text::characterCount(s) < 200)
        s += QStringLiteral("好");
    return Text::prefixCharacters(s, 200);
}

} // namespace BenchTexts
