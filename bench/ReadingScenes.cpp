/*
 * Draws chat windows and text pages whose wording is known, and scores what a reader made of them.
 * all() crosses kind, theme, scale and language; chat() and page() paint one picture each and keep
 * the strings they drew, top to bottom, as its truth. For scoring, text is first normalised so
 * that spacing a reader cannot be expected to match does not count. characterErrorRate() then
 * compares whole texts, while MarkCounts looks for one paragraph anywhere inside the truth.
 */
#include "ReadingScenes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Text/TextRecognizer.h"

namespace ReadingScenes {

namespace {

// Filled by position in kLight and kDark, so a colour added or moved here must be moved in both.
// The page background is not among them; page() picks it by theme name.
struct Theme {
    QColor window, incoming, outgoing, incomingInk, outgoingInk, stamp, avatar, pageInk, pageTitle;
};

const Theme kLight{QColor(237, 237, 237), Qt::white,          QColor(149, 236, 105), QColor(25, 25, 25),
                   QColor(25, 25, 25),    QColor(150, 150, 150), QColor(120, 160, 210), QColor(30, 30, 30),
                   QColor(0, 0, 0)};
// Outgoing bubbles keep dark ink on a lighter green here while incoming ones have light ink on
// dark, so one dark chat image holds both polarities.
const Theme kDark{QColor(17, 17, 17),    QColor(44, 44, 44),   QColor(62, 181, 117), QColor(220, 220, 220),
                  QColor(15, 15, 15),    QColor(110, 110, 110), QColor(90, 110, 150), QColor(210, 210, 210),
                  QColor(240, 240, 240)};

struct Texts {
    QString stamp;
    QStringList chat;
    QString title;
    QStringList page;
};

// Any language other than "zh" and "en" gets the mixed set.
Texts texts(const QString& language) {
    if (language == QLatin1String("zh"))
        return {QString::fromUtf8("昨天 14:05"),
                {QString::fromUtf8("今天下午三点开会，别迟到"), QString::fromUtf8("好的，我会准时到"),
                 QString::fromUtf8("记得带上上周的销售报告"), QString::fromUtf8("收到，谢谢提醒"),
                 QString::fromUtf8("会议室在三楼东边"), QString::fromUtf8("明天见！")},
                QString::fromUtf8("关于春节放假安排的通知"),
                {QString::fromUtf8("根据公司规定，春节假期为二月九日至十七日。"),
                 QString::fromUtf8("假期前请各部门做好工作交接。"), QString::fromUtf8("值班人员名单将在下周一公布。"),
                 QString::fromUtf8("如有紧急情况，请联系行政部。"), QString::fromUtf8("祝大家新年快乐，万事如意。")}};
    if (language == QLatin1String("en"))
        return {QStringLiteral("Yesterday 14:05"),
                {QStringLiteral("Are we still meeting at three today?"), QStringLiteral("Yes, see you in the lobby"),
                 QStringLiteral("Can you bring last week's report?"), QStringLiteral("Sure, I will print two copies"),
                 QStringLiteral("The room is on the third floor"), QStringLiteral("Great, thanks!")},
                QStringLiteral("Notice about the holiday schedule"),
                {QStringLiteral("The office will be closed from February 9 to 17."),
                 QStringLiteral("Please hand over open work before the break."),
                 QStringLiteral("The list of people on duty follows on Monday."),
                 QStringLiteral("In an emergency, call the front desk."),
                 QStringLiteral("We wish you all a happy new year.")}};
    return {QString::fromUtf8("昨天 14:05"),
            {QString::fromUtf8("下午的 meeting 改到 4 点了"), QString::fromUtf8("OK，我跟 Lisa 说一下"),
             QString::fromUtf8("报价单 v2.3 已经发到你邮箱"), QString::fromUtf8("收到，我看一下 PDF 文件"),
             QString::fromUtf8("订单号是 A1234，麻烦确认"), QString::fromUtf8("没问题，今天搞定")},
            QString::fromUtf8("Release 3.2 更新说明"),
            {QString::fromUtf8("新增 Dark Mode 和自动保存功能。"), QString::fromUtf8("修复了 Windows 上的登录问题。"),
             QString::fromUtf8("API 响应速度提升约 30%。"), QString::fromUtf8("支持导出 CSV 和 Excel 文件。"),
             QString::fromUtf8("详情请访问 help.example.com 查看。")}};
}

QFont font(double pixels, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // Pixels rather than points keep the glyph size independent of the screen's resolution;
    // fractions are cut off.
    f.setPixelSize(int(pixels));
    f.setBold(bold);
    return f;
}

Scene chat(const Theme& theme, const QString& themeName, int scale, const QString& language) {
    const Texts t = texts(language);
    const double s = scale;
    const double width = 420 * s;
    const QFont body = font(14 * s);
    const QFont small = font(11 * s);
    const QFontMetricsF bodyMetrics(body);
    const double bubbleHeight = bodyMetrics.height() + 18 * s;
    // A header of 40 units for the stamp, one bubble and a 16-unit gap per message, and 20 units
    // at the foot. It has to match the steps of y below, or the last bubbles run off the image.
    const double height = 40 * s + t.chat.size() * (bubbleHeight + 16 * s) + 20 * s;
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    image.fill(theme.window);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setFont(small);
    p.setPen(theme.stamp);
    p.drawText(QRectF(0, 10 * s, width, 20 * s), Qt::AlignCenter, t.stamp);
    QStringList lines{t.stamp};

    double y = 40 * s;
    for (qsizetype i = 0; i < t.chat.size(); ++i) {
        const bool outgoing = i % 2 == 1;
        const QString& text = t.chat[i];
        const double textWidth = bodyMetrics.horizontalAdvance(text);
        const double bubbleWidth = textWidth + 24 * s;
        const double avatar = 36 * s;
        const double avatarX = outgoing ? width - 12 * s - avatar : 12 * s;
        // At scale 1 an incoming avatar spans 12 to 48 and its bubble starts at 58; an outgoing
        // avatar starts at 420 - 12 - 36 = 372 and its bubble ends at 362.
        const double bubbleX = outgoing ? avatarX - 10 * s - bubbleWidth : avatarX + avatar + 10 * s;
        p.setPen(Qt::NoPen);
        p.setBrush(theme.avatar);
        p.drawRoundedRect(QRectF(avatarX, y, avatar, avatar), 4 * s, 4 * s);
        p.setBrush(outgoing ? theme.outgoing : theme.incoming);
        p.drawRoundedRect(QRectF(bubbleX, y, bubbleWidth, bubbleHeight), 6 * s, 6 * s);
        p.setFont(body);
        p.setPen(outgoing ? theme.outgoingInk : theme.incomingInk);
        // The rectangle is slightly wider than the measured text because drawText clips to it, and
        // rounding could otherwise shave the last glyph.
        p.drawText(QRectF(bubbleX + 12 * s, y + 9 * s, textWidth + 2 * s, bodyMetrics.height()), Qt::AlignLeft, text);
        lines << text;
        y += bubbleHeight + 16 * s;
    }
    p.end();
    // The name stays empty until all() sets it.
    return {QString(), QStringLiteral("chat"), themeName, scale, language, image, lines};
}

Scene page(const Theme& theme, const QString& themeName, int scale, const QString& language) {
    const Texts t = texts(language);
    const double s = scale;
    const double width = 560 * s;
    const QFont title = font(20 * s, true);
    const QFont body = font(15 * s);
    const double lineHeight = QFontMetricsF(body).height() * 1.5;
    // The same sum as the steps of y below: top margin, title at 1.6 times its height, the lines,
    // bottom margin.
    const double height = 30 * s + QFontMetricsF(title).height() * 1.6 + t.page.size() * lineHeight + 30 * s;
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    image.fill(themeName == QLatin1String("dark") ? QColor(30, 30, 30) : QColor(Qt::white));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(title);
    p.setPen(theme.pageTitle);
    double y = 30 * s;
    p.drawText(QRectF(30 * s, y, width - 60 * s, QFontMetricsF(title).height()), Qt::AlignLeft, t.title);
    y += QFontMetricsF(title).height() * 1.6;
    p.setFont(body);
    p.setPen(theme.pageInk);
    for (const QString& line : t.page) {
        p.drawText(QRectF(30 * s, y, width - 60 * s, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    p.end();
    QStringList lines{t.title};
    lines << t.page;
    return {QString(), QStringLiteral("page"), themeName, scale, language, image, lines};
}

bool isCJKAt(const QList<uint>& s, qsizetype i) {
    // normalised() asks about both neighbours of a space, so an index just outside the text must
    // simply answer no.
    if (i < 0 || i >= s.size()) return false;
    return TextRecognizer::isCJK(QString::fromUcs4(reinterpret_cast<const char32_t*>(&s[i]), 1));
}

} // namespace

QList<Scene> all() {
    QList<Scene> scenes;
    for (const QString& kind : {QStringLiteral("chat"), QStringLiteral("page")})
        for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")})
            for (int scale : {1, 2})
                for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("mixed")}) {
                    // The 24 scenes come out with language changing fastest; the first is named
                    // chat-light-1x-zh.
                    const Theme& colours = theme == QLatin1String("dark") ? kDark : kLight;
                    Scene scene = kind == QLatin1String("chat") ? chat(colours, theme, scale, language)
                                                               : page(colours, theme, scale, language);
                    scene.name = QStringLiteral("%1-%2-%3x-%4").arg(kind, theme).arg(scale).arg(language);
                    scenes.append(scene);
                }
    return scenes;
}

QString normalised(const QString& text) {
    const QList<uint> scalars = text.simplified().toUcs4();
    QList<uint> out;
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        // Drops a space that touches a CJK character, so "改到 4 点了" becomes "改到4点了", while spaces
        // between English words stay. simplified() has already turned line breaks into single
        // spaces, so how the lines were split does not count either.
        if (scalars[i] == ' ' && (isCJKAt(scalars, i - 1) || isCJKAt(scalars, i + 1))) continue;
        out.append(scalars[i]);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

int editDistance(const QString& a, const QString& b) { return ReadingText::editDistance(a, b); }

// Fewest edits that turn needle into some stretch of text. The first row is all zeros, so a match
// may start anywhere at no cost, and the minimum of the last row lets it end anywhere: "cat" in "a
// cut" gives 1.
int distanceWithin(const QList<uint>& needle, const QList<uint>& text) {
    std::vector<int> previous(std::size_t(text.size()) + 1, 0);
    std::vector<int> current(previous.size(), 0);
    for (qsizetype i = 1; i <= needle.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= text.size(); ++j) {
            const int substitution = previous[std::size_t(j - 1)] + (needle[i - 1] == text[j - 1] ? 0 : 1);
            current[std::size_t(j)] =
                std::min({substitution, previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1});
        }
        // The finished row ends up in previous, which is why the minimum is taken there; for an
        // empty needle it is still the zero row, giving 0.
        std::swap(previous, current);
    }
    return *std::min_element(previous.begin(), previous.end());
}

// The truth must already be normalised, since only the read text is normalised here. A single edit
// makes a paragraph wrong, and one with no text is not counted at all.
void MarkCounts::count(const QString& read, const QList<uint>& truth, bool confident) {
    const QList<uint> text = normalised(read).toUcs4();
    if (text.isEmpty()) return;
    if (distanceWithin(text, truth) > 0) {
        ++wrong;
        if (!confident) ++wrongUnsure;
    } else {
        ++right;
        if (confident) ++rightConfident;
    }
}

double characterErrorRate(const QString& read, const QString& truth) {
    const QString t = normalised(truth);
    // Counted in code points, so a character stored as a surrogate pair weighs one.
    const qsizetype length = t.toUcs4().size();
    // With no truth to divide by, reading nothing scores 0 and reading anything scores 1.
    if (length == 0) return read.trimmed().isEmpty() ? 0 : 1;
    return double(editDistance(normalised(read), t)) / double(length);
}

} // namespace ReadingScenes
