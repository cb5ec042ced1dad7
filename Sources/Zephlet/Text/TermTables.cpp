/*
 * Holds the built-in Chinese and English wording tables and applies part of one of them to text.
 * The tables are function-local statics, built on first call and handed out by const reference, so
 * callers share one unchanging copy. normalizeChineseSlang() picks its rules from zhNormalize() by
 * position, compiles them once, then runs them in turn, each on the result of the one before.
 */
#include "Zephlet/Text/TermTables.h"

#include <algorithm>

#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/PlatformRegex.h"

// Several terms may share one English text: 物流单号, 快递单号 and 运单号 all give "tracking number". The
// table therefore cannot be reversed to obtain enToZh(), which is kept separately.
const QList<TermGuard::Glossary::Pair>& TermGuard::Glossary::zhToEn() {
    static const QList<Pair> table = {
        {u"包邮"_qs, u"free shipping"_qs},
        {u"物流单号"_qs, u"tracking number"_qs},
        {u"快递单号"_qs, u"tracking number"_qs},
        {u"运单号"_qs, u"tracking number"_qs},
        {u"五星好评"_qs, u"5-star review"_qs},
        {u"好评"_qs, u"positive review"_qs},
        {u"差评"_qs, u"negative review"_qs},
        {u"样品费"_qs, u"sample fee"_qs},
        {u"大货订单"_qs, u"bulk order"_qs},
        {u"大货"_qs, u"bulk order"_qs},
        {u"起订量"_qs, u"MOQ"_qs},
        {u"底价"_qs, u"lowest price"_qs},
        {u"报价单"_qs, u"quotation"_qs},
        {u"北京时间"_qs, u"Beijing time"_qs},
        {u"类型检查"_qs, u"type check"_qs},
        {u"冒烟测试"_qs, u"smoke test"_qs},
        {u"代码评审"_qs, u"code review"_qs},
        {u"接口文档"_qs, u"API docs"_qs},
        {u"网关超时"_qs, u"gateway timeout"_qs},
        {u"预发环境"_qs, u"staging environment"_qs},
        {u"生产环境"_qs, u"production environment"_qs},
    };
    return table;
}

const QList<TermGuard::Glossary::Pair>& TermGuard::Glossary::enToZh() {
    static const QList<Pair> table = {
        {u"type check"_qs, u"类型检查"_qs},       {u"type checking"_qs, u"类型检查"_qs},
        {u"typecheck"_qs, u"类型检查"_qs},        {u"lint"_qs, u"代码风格检查"_qs},
        {u"linting"_qs, u"代码风格检查"_qs},      {u"linter"_qs, u"代码风格检查工具"_qs},
        {u"smoke test"_qs, u"冒烟测试"_qs},       {u"flaky test"_qs, u"不稳定的测试"_qs},
        {u"code review"_qs, u"代码评审"_qs},      {u"nit"_qs, u"小建议"_qs},
        {u"sanity check"_qs, u"核对"_qs},         {u"force unwrap"_qs, u"强制解包"_qs},
        {u"force unwrapping"_qs, u"强制解包"_qs}, {u"cron job"_qs, u"定时任务"_qs},
        {u"race condition"_qs, u"竞态条件"_qs},   {u"memory leak"_qs, u"内存泄漏"_qs},
        {u"staging"_qs, u"预发布环境"_qs},        {u"tracking number"_qs, u"物流单号"_qs},
        {u"chargeback"_qs, u"拒付"_qs},           {u"true to size"_qs, u"尺码标准"_qs},
        {u"listing"_qs, u"商品页面"_qs},          {u"net 30"_qs, u"30 天账期"_qs},
        {u"net 60"_qs, u"60 天账期"_qs},
    };
    return table;
}

// The first field is a regular expression, not a literal term. Row order matters, because
// normalizeChineseSlang() takes rows 0 to 2. The 亲 pattern needs a line start or sentence end
// before it, so "亲，在吗" matches and "母亲，" does not. The lint pattern refuses a following 检查, so its
// own output is not rewritten again.
const QList<TermGuard::Glossary::Pair>& TermGuard::Glossary::zhNormalize() {
    static const QList<Pair> table = {
        {u"(?:^|(?<=[\n。！？!?]))亲(?=[，,~～！!、\\s])"_qs, u"您好"_qs},
        {u"慎拍"_qs, u"下单前慎重考虑"_qs},
        {u"拍下"_qs, u"下单"_qs},
        {u"原路退回"_qs, u"退回到原付款账户"_qs},
        {u"原路返回"_qs, u"退回到原付款账户"_qs},
        {u"(?<![A-Za-z])lint(?![A-Za-z])(?!\\s*检查)"_qs, u"lint 检查"_qs},
    };
    return table;
}

const QHash<QChar, int>& TermGuard::Glossary::discountDigits() {
    static const QHash<QChar, int> digits = [] {
        QHash<QChar, int> d;
        const QString han = u"一二三四五六七八九"_qs;
        for (int i = 0; i < 9; ++i) {
            // Both spellings get the same value: at i = 4, 五 and 5 map to 5. Zero has no entry.
            d.insert(han.at(i), i + 1);
            d.insert(QChar(u'1' + i), i + 1);
        }
        return d;
    }();
    return digits;
}

QString TermGuard::normalizeChineseSlang(const QString& text, const QStringList& except) {
    // The first three wording rules: greeting, "think before you order",
    // "order".
    static const QList<std::pair<QRegularExpression, QString>> rules = [] {
        QList<std::pair<QRegularExpression, QString>> r;
        for (qsizetype i = 0; i < 3; ++i)
            r.append({regex(Glossary::zhNormalize()[i].first), Glossary::zhNormalize()[i].second});
        return r;
    }();
    QString result = text;
    for (const auto& [re, replacement] : rules) {
        QList<Range> matches;
        auto it = re.globalMatch(PlatformRegex::matchable(result));
        while (it.hasNext()) {
            const auto m = it.next();
            matches.append({m.capturedStart(), m.capturedLength()});
        }
        if (matches.isEmpty()) continue;
        // Spared ranges are found anew for each rule because earlier rules shift the text: in
        // "亲，慎拍" the greeting rule moves 慎拍 from offset 2 to 3.
        QList<Range> spared;
        for (const QString& term : except)
            spared += UserGlossary::occurrences(term, result, false);
        // Going from the last match to the first keeps the earlier offsets valid, as a replacement
        // may be longer than its match.
        for (qsizetype i = matches.size() - 1; i >= 0; --i) {
            const Range m = matches[i];
            // Sharing a single UTF-16 unit with an excepted term is enough to spare a match;
            // merely touching it is not.
            if (std::any_of(spared.begin(), spared.end(), [&](const Range& s) { return s.intersects(m); })) continue;
            result.replace(m.location, m.length, replacement);
        }
    }
    return result;
}
