/*
 * Draws synthetic screens whose text is known and measures how closely a reader's output matches
 * it. Each builder paints an image and, beside nearly every string it draws, records the same
 * string in a Pane, so picture and truth must be changed together. Layout is written in points and
 * multiplied by the scale, while pane rectangles and the reader's pieces are in pixels. all() and
 * heldOut() call the builders; score() then hands pieces to panes by position and compares texts
 * in the normalised form of ReadingScenes. The order in which a builder records lines matters,
 * because it is the order a correct reading is expected to have.
 */
#include "ReadingScreens.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

#include "ReadingScenes.h"

namespace ReadingScreens {

namespace {

// Text for everything but the editor pane. Qt takes whole pixel sizes, so a fraction would be cut
// off; the callers pass whole points times a whole scale, such as 15 at 2x for 30 pixels. Where
// the family is not installed Qt substitutes another, so widths, images and figures can differ
// between machines.
QFont sans(double pixels, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(int(pixels));
    f.setBold(bold);
    return f;
}

QFont mono(double pixels) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(int(pixels));
    return f;
}

// An avatar as people have them: a photograph-like picture (a shaded
// backdrop, a head and shoulders), not a flat patch.
void avatar(QPainter& p, const QRectF& r, int hue, bool round) {
    // The gradient reaches past the edges (0.8 of the width from the centre), so the backdrop is
    // still changing shade at the rim and no part of it is flat.
    QRadialGradient backdrop(r.center(), r.width() * 0.8);
    backdrop.setColorAt(0, QColor::fromHsv(hue, 90, 230));
    // The hue is taken modulo 360 because fromHsv accepts only 0 to 359: a base hue of 296 gives
    // 336 here, but 476, wrapped to 116, for the head.
    backdrop.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 120));
    QPainterPath clip;
    if (round)
        clip.addEllipse(r);
    else
        clip.addRoundedRect(r, r.width() / 9, r.width() / 9);
    // The clip and brushes are undone by the restore below. Without that pair the caller's next
    // texts and bubbles would be cut to this picture's outline.
    p.save();
    p.setClipPath(clip);
    p.fillRect(r, backdrop);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 60, 210));
    const double u = r.width();
    p.drawEllipse(QRectF(r.left() + 0.32 * u, r.top() + 0.16 * u, 0.36 * u, 0.4 * u));
    p.setBrush(QColor::fromHsv((hue + 200) % 360, 120, 90));
    // The shoulders run from 0.6 to 1.3 of the width, past the bottom edge; the clip cuts the
    // ellipse so that only its upper curve shows.
    p.drawEllipse(QRectF(r.left() + 0.12 * u, r.top() + 0.6 * u, 0.76 * u, 0.7 * u));
    p.restore();
}

// The colours of one theme for the sidebar and the chat. Both tables below fill it by position and
// the fields share one type, so a swapped pair would compile and only show in the picture: a new
// field must be added at the same place in both. `header` is the ink of the chat's title, not a
// background.
struct Colours {
    QColor sidebar, sidebarInk, sidebarGrey, chat, incoming, outgoing, incomingInk, outgoingInk, header;
};

const Colours kLight{QColor(246, 246, 246), QColor(25, 25, 25),   QColor(125, 125, 125),
                     QColor(237, 237, 237), Qt::white,           QColor(149, 236, 105),
                     QColor(25, 25, 25),    QColor(25, 25, 25),  QColor(0, 0, 0)};
const Colours kDark{QColor(32, 32, 32),   QColor(225, 225, 225), QColor(140, 140, 140),
                    QColor(17, 17, 17),   QColor(44, 44, 44),    QColor(62, 181, 117),
                    QColor(220, 220, 220), QColor(15, 15, 15),   QColor(240, 240, 240)};

// Names and last messages are paired by index, nine of each. The sidebar loop runs over kNames and
// indexes kLast with the same number, so a name added without a message would read past the end of
// kLast. The first name is also the title of the open chat.
const QStringList kNames{QStringLiteral("Bob Smith"),   QString::fromUtf8("项目组"),     QStringLiteral("Alice Chen"),
                         QString::fromUtf8("李明"),     QStringLiteral("Design Team"), QString::fromUtf8("王芳"),
                         QStringLiteral("Carol White"), QString::fromUtf8("运维值班"),   QStringLiteral("David Lee")};
const QStringList kLast{QString::fromUtf8("好的，我会准时到"),      QString::fromUtf8("周五前提交周报"),
                        QStringLiteral("See you at the meeting"),  QString::fromUtf8("明天上午十点开会"),
                        QStringLiteral("New mockups are ready"),   QString::fromUtf8("收到，谢谢"),
                        QStringLiteral("Can you call me back?"),   QString::fromUtf8("服务器已经重启"),
                        QStringLiteral("Thanks, got it")};
// The index decides the side: even entries are incoming, odd ones outgoing. Inserting one entry
// therefore moves the bubbles after it to the other side.
const QStringList kChat{QString::fromUtf8("今天下午三点开会，别迟到"),     QStringLiteral("Are we still meeting at three?"),
                        QString::fromUtf8("好的，我会准时到"),             QStringLiteral("Can you bring last week's report?"),
                        QString::fromUtf8("报价单 v2.3 已经发到你邮箱"),   QStringLiteral("Sure, I will print two copies"),
                        QString::fromUtf8("会议室在三楼东边"),             QStringLiteral("The build is green again"),
                        QString::fromUtf8("订单号是 A1234，麻烦确认"),     QStringLiteral("See you tomorrow")};
// The indentation is drawn but hardly counts in the score: normalising turns the line break and
// the blanks after it into a single blank. A reader that drops leading blanks loses nothing.
const QStringList kEditor{QStringLiteral("$ ./build.sh --release"),
                          QStringLiteral("-- Configuring done"),
                          QStringLiteral("-- Generating done"),
                          QStringLiteral("[1/42] Building CXX object src/main.cpp.o"),
                          QStringLiteral("[2/42] Building CXX object src/window.cpp.o"),
                          QStringLiteral("[42/42] Linking CXX executable app"),
                          QStringLiteral("$ git status"),
                          QStringLiteral("On branch main"),
                          QStringLiteral("Changes not staged for commit:"),
                          QStringLiteral("modified: src/window.cpp"),
                          QStringLiteral("int main(int argc, char** argv) {"),
                          QStringLiteral("    QApplication app(argc, argv);"),
                          QStringLiteral("    Window window;"),
                          QStringLiteral("    window.show();"),
                          QStringLiteral("    return app.exec();"),
                          QStringLiteral("}"),
                          QStringLiteral("// TODO: save the layout on exit"),
                          QStringLiteral("$ ./app --verbose"),
                          QStringLiteral("loaded 12 settings in 4 ms"),
                          QStringLiteral("listening on port 8080")};

// A 1920 x 1080 point screen: a list of conversations, the open one and a
// terminal-like editor, side by side.
Screen panes(bool dark, int scale) {
    const Colours& c = dark ? kDark : kLight;
    const double s = scale;
    // A new QImage holds undefined pixels and this one is not filled as a whole. The three panes
    // must therefore cover it without a gap: 0 to 300, 300 to 1180 and 1180 to 1920 points.
    QImage image(int(1920 * s), int(1080 * s), QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Screen screen;
    screen.scale = scale;

    // The sidebar.
    Pane sidebar{QStringLiteral("sidebar"), QRect(0, 0, int(300 * s), image.height()), {}};
    p.fillRect(sidebar.rect, c.sidebar);
    for (qsizetype k = 0; k < kNames.size(); ++k) {
        const double y = 20 * s + k * 72 * s;
        // Steps of 37 degrees give the nine rows different hues, from 0 to 296.
        avatar(p, QRectF(14 * s, y, 44 * s, 44 * s), int(k * 37 % 360), true);
        p.setFont(sans(15 * s));
        p.setPen(c.sidebarInk);
        p.drawText(QRectF(70 * s, y + 2 * s, 220 * s, 22 * s), Qt::AlignLeft | Qt::AlignVCenter, kNames[k]);
        p.setFont(sans(12 * s));
        p.setPen(c.sidebarGrey);
        p.drawText(QRectF(70 * s, y + 26 * s, 220 * s, 18 * s), Qt::AlignLeft | Qt::AlignVCenter, kLast[k]);
        // The name goes in before the message because it stands higher in the row (2 points down
        // against 26), and score() sorts this screen's pieces by their top edge.
        sidebar.lines << kNames[k] << kLast[k];
    }

    // The conversation.
    Pane chat{QStringLiteral("chat"), QRect(int(300 * s), 0, int(880 * s), image.height()), {}};
    p.fillRect(chat.rect, c.chat);
    p.setFont(sans(17 * s, true));
    p.setPen(c.header);
    p.drawText(QRectF(320 * s, 14 * s, 500 * s, 28 * s), Qt::AlignLeft | Qt::AlignVCenter, kNames[0]);
    // The title is recorded here as well as in the sidebar. Panes are compared apart, so reading
    // the name in one does not make up for missing it in the other.
    chat.lines << kNames[0];
    p.fillRect(QRectF(300 * s, 56 * s, 880 * s, std::max(1.0, s)), c.sidebar);
    // One font serves both for measuring and for drawing the messages. Measuring with another
    // would give bubbles that do not fit their text.
    const QFont body = sans(14 * s);
    const QFontMetricsF metrics(body);
    // The metrics come from a font already scaled, so they are in pixels and must not be
    // multiplied by the scale again; only the padding is, 9 points above and 9 below the text.
    const double bubbleHeight = metrics.height() + 18 * s;
    for (qsizetype k = 0; k < kChat.size(); ++k) {
        const bool outgoing = k % 2 == 1;
        const double y = 80 * s + k * (bubbleHeight + 22 * s);
        const double textWidth = metrics.horizontalAdvance(kChat[k]);
        const double bubbleWidth = textWidth + 24 * s;
        const double side = 36 * s;
        // Both sides keep 16 points to the pane's edge. At 1x an outgoing avatar starts at 1180 -
        // 16 - 36 = 1128 and its bubble ends at 1118, growing to the left with the text; an
        // incoming avatar starts at 316 and its bubble at 362, growing to the right.
        const double avatarX = outgoing ? 1180 * s - 16 * s - side : 316 * s;
        const double bubbleX = outgoing ? avatarX - 10 * s - bubbleWidth : avatarX + side + 10 * s;
        avatar(p, QRectF(avatarX, y, side, side), outgoing ? 200 : 20, false);
        p.setPen(Qt::NoPen);
        p.setBrush(outgoing ? c.outgoing : c.incoming);
        p.drawRoundedRect(QRectF(bubbleX, y, bubbleWidth, bubbleHeight), 6 * s, 6 * s);
        p.setFont(body);
        p.setPen(outgoing ? c.outgoingInk : c.incomingInk);
        // The text starts 12 points inside the bubble, half of the 24 added to its width. The 2
        // points on top of the measured width are slack, so that rounding does not cut the last
        // glyph.
        p.drawText(QRectF(bubbleX + 12 * s, y + 9 * s, textWidth + 2 * s, metrics.height()), Qt::AlignLeft,
                   kChat[k]);
        chat.lines << kChat[k];
    }

    // The editor: dark in both themes, as terminals and editors often are.
    Pane editor{QStringLiteral("editor"), QRect(int(1180 * s), 0, image.width() - int(1180 * s), image.height()), {}};
    p.fillRect(editor.rect, QColor(30, 30, 30));
    p.setFont(mono(13 * s));
    for (qsizetype k = 0; k < kEditor.size(); ++k) {
        const QString& line = kEditor[k];
        // The prefix is tested on the line as it is, so only a comment or prompt at the very start
        // gets its colour; indented code falls through to light grey.
        p.setPen(line.startsWith(QLatin1String("//")) ? QColor(106, 153, 85)
                 : line.startsWith(QLatin1Char('$')) ? QColor(86, 156, 214)
                                                     : QColor(212, 212, 212));
        p.drawText(QRectF(1200 * s, 20 * s + k * 24 * s, 700 * s, 20 * s), Qt::AlignLeft | Qt::AlignVCenter, line);
        editor.lines << line;
    }
    // Painting ends before the image is copied into the screen: QImage shares its pixels between
    // copies, but not while a painter is working on it.
    p.end();
    screen.image = image;
    screen.panes = {sidebar, chat, editor};
    screen.group = QStringLiteral("panes");
    screen.name = QStringLiteral("panes-%1-%2x").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(scale);
    return screen;
}

// The 1x screen inside a 3840 x 2160 canvas: small text on a large image.
Screen canvas() {
    // Panes, lines and scale are taken over as they are. The panes' rectangles stay right only
    // because the small image is drawn at the origin; at another place they would have to be moved
    // along.
    Screen small = panes(false, 1);
    QImage image(3840, 2160, QImage::Format_ARGB32);
    // The area outside the small screen belongs to no pane. A piece found there falls to the first
    // pane, the sidebar, and counts as extra text in it.
    image.fill(QColor(246, 246, 246));
    QPainter(&image).drawImage(0, 0, small.image);
    small.image = image;
    small.group = QStringLiteral("canvas");
    small.name = QStringLiteral("canvas-light-1x");
    return small;
}

// A conversation's page with what is drawn faintly: "last seen", time
// stamps, a draft note, and input fields showing their placeholders.
Screen faint(int scale) {
    const double s = scale;
    QImage image(int(720 * s), int(560 * s), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Pane page{QStringLiteral("page"), image.rect(), {}};
    QStringList faintLines;
    double y = 24 * s;
    // Draws one line, records it and moves `y` down by the font's height plus 14 points, so the
    // order of the calls is both the layout and the expected reading. `size` and `x` are in points
    // and scaled inside; `y` and `h` are already pixels. A faint line goes into both lists: it
    // counts in the error rate and is also looked for by itself.
    const auto text = [&](const QString& line, double size, const QColor& colour, bool isFaint, double x = 30) {
        p.setFont(sans(size * s));
        p.setPen(colour);
        const double h = QFontMetricsF(p.font()).height();
        p.drawText(QRectF(x * s, y, 640 * s, h), Qt::AlignLeft | Qt::AlignVCenter, line);
        page.lines << line;
        if (isFaint) faintLines << line;
        y += h + 14 * s;
    };
    text(QStringLiteral("Alice Chen"), 18, QColor(20, 20, 20), false);
    text(QStringLiteral("last seen 5 minutes ago"), 12, QColor(175, 175, 175), true);
    text(QStringLiteral("Can you send me the signed contract?"), 15, QColor(30, 30, 30), false);
    text(QStringLiteral("Yesterday 18:40"), 11, QColor(185, 185, 185), true);
    text(QString::fromUtf8("合同已经签好了，稍后发给你"), 15, QColor(30, 30, 30), false);
    text(QString::fromUtf8("最后在线 5 分钟前"), 12, QColor(180, 180, 180), true);
    text(QStringLiteral("Draft: ask about the budget for March"), 13, QColor(170, 170, 170), true);
    text(QString::fromUtf8("草稿：记得确认发票抬头"), 13, QColor(175, 175, 175), true);
    // Input fields, light grey, showing their placeholders.
    for (const QString& placeholder : {QStringLiteral("Type a message"), QString::fromUtf8("搜索联系人")}) {
        y += 6 * s;
        const QRectF field(24 * s, y, 520 * s, 40 * s);
        p.setPen(QPen(QColor(222, 222, 222), s));
        p.setBrush(QColor(245, 245, 245));
        p.drawRoundedRect(field, 8 * s, 8 * s);
        p.setFont(sans(14 * s));
        p.setPen(QColor(165, 165, 165));
        // Only the left edge moves in, by 14 points, so the text is still centred over the full
        // height of the field.
        p.drawText(field.adjusted(14 * s, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, placeholder);
        page.lines << placeholder;
        faintLines << placeholder;
        y += 40 * s + 14 * s;
    }
    p.end();
    Screen screen;
    screen.name = QStringLiteral("faint-light-%1x").arg(scale);
    screen.group = QStringLiteral("faint");
    screen.scale = scale;
    screen.image = image;
    screen.panes = {page};
    screen.faint = faintLines;
    return screen;
}

// Lines drawn lighter still, as light themes draw hints and secondary
// text: greys from 195 to 225 on white, and placeholders barely darker
// than their field, with light icons beside them; and the same as a dark
// look draws it. Each line can be seen on a screen; each must be read.
Screen pale(int scale, bool dark) {
    const double s = scale;
    // The dark look: each grey as far from a dark page (30) as it is from
    // white in the light one.
    const auto grey = [dark](int v) {
        const int g = dark ? std::clamp(285 - v, 0, 255) : v;
        return QColor(g, g, g);
    };
    QImage image(int(720 * s), int(520 * s), QImage::Format_ARGB32);
    image.fill(grey(255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Pane page{QStringLiteral("page"), image.rect(), {}};
    QStringList faintLines;
    double y = 24 * s;
    // Takes the ink as the grey of the light look, so one list of calls below serves both themes.
    const auto text = [&](const QString& line, double size, int ink, bool isFaint) {
        p.setFont(sans(size * s));
        p.setPen(grey(ink));
        const double h = QFontMetricsF(p.font()).height();
        p.drawText(QRectF(30 * s, y, 640 * s, h), Qt::AlignLeft | Qt::AlignVCenter, line);
        page.lines << line;
        if (isFaint) faintLines << line;
        y += h + 14 * s;
    };
    text(QStringLiteral("Project notes"), 18, 20, false);
    text(QStringLiteral("edited 2 hours ago by Maria"), 12, 195, true);
    text(QStringLiteral("The launch moves to the second week of May."), 15, 30, false);
    text(QStringLiteral("Seen by 4 people"), 12, 205, true);
    text(QString::fromUtf8("对方正在输入"), 12, 210, true);
    text(QStringLiteral("Today 09:12"), 11, 215, true);
    text(QStringLiteral("Press Enter to send, Shift+Enter for a new line"), 12, 220, true);
    text(QString::fromUtf8("已读 3 人"), 12, 225, true);
    // Greys of the light look: `field` is the filling and `ink` the placeholder on it. They lie
    // 55, 40 and 38 steps apart, and keep these distances in the dark look, where 248 and 210
    // become 37 and 75.
    const struct {
        const char* placeholder;
        int field;
        int ink;
    } fields[] = {{"Search or start a new chat", 245, 190}, {"输入消息", 240, 200}, {"Add a comment", 248, 210}};
    for (const auto& f : fields) {
        y += 6 * s;
        const QRectF field(24 * s, y, 520 * s, 40 * s);
        p.setPen(QPen(grey(228), s));
        p.setBrush(grey(f.field));
        p.drawRoundedRect(field, 8 * s, 8 * s);
        p.setFont(sans(14 * s));
        p.setPen(grey(f.ink));
        // The table holds plain UTF-8 bytes, so the Chinese placeholder has to be decoded before
        // it is drawn or recorded.
        const QString placeholder = QString::fromUtf8(f.placeholder);
        p.drawText(field.adjusted(14 * s, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, placeholder);
        page.lines << placeholder;
        faintLines << placeholder;
        // Light icons at the field's end (a magnifier, a cross), which are
        // no text.
        p.setPen(QPen(grey(f.ink), 1.5 * s));
        // Without this the field's brush would still be set and would fill the circle.
        p.setBrush(Qt::NoBrush);
        const QPointF c(field.right() - 24 * s, field.center().y());
        p.drawEllipse(QRectF(c.x() - 6 * s, c.y() - 6 * s, 10 * s, 10 * s));
        p.drawLine(QPointF(c.x() + 3 * s, c.y() + 3 * s), QPointF(c.x() + 7 * s, c.y() + 7 * s));
        p.drawLine(QPointF(c.x() + 18 * s, c.y() - 4 * s), QPointF(c.x() + 26 * s, c.y() + 4 * s));
        p.drawLine(QPointF(c.x() + 18 * s, c.y() + 4 * s), QPointF(c.x() + 26 * s, c.y() - 4 * s));
        y += 40 * s + 14 * s;
    }
    // Light furniture beside the lines: a checkbox, a chevron, a dotted
    // rule; no text either.
    p.setPen(QPen(grey(210), s));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(600 * s, 100 * s, 14 * s, 14 * s), 2 * s, 2 * s);
    p.drawLine(QPointF(640 * s, 140 * s), QPointF(646 * s, 146 * s));
    p.drawLine(QPointF(646 * s, 146 * s), QPointF(640 * s, 152 * s));
    for (double x = 30 * s; x < 540 * s; x += 6 * s)
        p.fillRect(QRectF(x, y, 2 * s, 2 * s), grey(215));
    p.end();
    Screen screen;
    screen.name = QStringLiteral("pale-%1-%2x").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(scale);
    screen.group = QStringLiteral("pale");
    screen.scale = scale;
    screen.image = image;
    screen.panes = {page};
    screen.faint = faintLines;
    return screen;
}

// Dark text on a transparent background: a picture of text cut out of its
// page, as images pasted from other programs often are.
Screen alpha(int scale) {
    const double s = scale;
    QImage image(int(560 * s), int(260 * s), QImage::Format_ARGB32);
    // Qt::transparent is black with no opacity. A reader that drops the alpha channel gets ink of
    // 35 on a background of 0, almost black on black, so it has to lay the image over a light
    // colour first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    Pane page{QStringLiteral("page"), image.rect(), {}};
    const QStringList lines{QStringLiteral("Release notes for version 3.2"), QStringLiteral("Dark mode and autosave are new."),
                            QString::fromUtf8("修复了登录时偶尔失败的问题。"),
                            QStringLiteral("Export to CSV now keeps the column order."),
                            QString::fromUtf8("详情请查看帮助页面。")};
    double y = 24 * s;
    for (const QString& line : lines) {
        // The first line is set bold as a heading. The test compares text, so a later line with
        // the same words would be bold too.
        p.setFont(sans(15 * s, line == lines.first()));
        p.setPen(QColor(35, 35, 35));
        const double h = QFontMetricsF(p.font()).height();
        p.drawText(QRectF(24 * s, y, 520 * s, h), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += h * 1.5;
    }
    p.end();
    page.lines = lines;
    Screen screen;
    screen.name = QStringLiteral("alpha-%1x").arg(scale);
    screen.group = QStringLiteral("alpha");
    screen.scale = scale;
    screen.image = image;
    screen.panes = {page};
    return screen;
}

// A browser's menu bar with its File menu open over a page: labels on
// the left, shortcuts in grey on the right, separators, a submenu's arrow.
Screen menu(int scale, bool dark) {
    const double s = scale;
    const QColor page = dark ? QColor(35, 35, 38) : QColor(250, 250, 250);
    const QColor panel = dark ? QColor(48, 48, 52) : Qt::white;
    const QColor ink = dark ? QColor(232, 232, 232) : QColor(28, 28, 28);
    const QColor grey = dark ? QColor(150, 150, 155) : QColor(118, 118, 118);
    QImage image(int(640 * s), int(520 * s), QImage::Format_ARGB32);
    image.fill(page);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The rectangle is only a start and is narrowed at the end, before the pane is copied into the
    // screen. Left at the full image it would overlap the other two panes, and pieces in them
    // would count as crossings.
    Pane pane{QStringLiteral("menu"), image.rect(), {}};

    // The menu bar: one row of pieces, read left to right.
    const QStringList bar{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                          QStringLiteral("History"), QStringLiteral("Bookmarks"), QStringLiteral("Tools"),
                          QStringLiteral("Help")};
    p.setFont(sans(14 * s));
    p.setPen(ink);
    double x = 12 * s;
    for (const QString& item : bar) {
        // Items are placed by their measured width plus 22 points, so the gaps stay even whatever
        // the font.
        const double w = QFontMetricsF(p.font()).horizontalAdvance(item);
        p.drawText(QRectF(x, 6 * s, w + 2 * s, 22 * s), Qt::AlignLeft | Qt::AlignVCenter, item);
        x += w + 22 * s;
    }
    // The seven items make one expected line, "File Edit View History Bookmarks Tools Help". A
    // reader may give them as one piece or as seven: score() joins pieces with line breaks, which
    // normalise to the same blanks.
    Pane barPane{QStringLiteral("menubar"), QRect(0, 0, image.width(), int(34 * s)), {bar.join(QLatin1Char(' '))}};

    // A label of "-" is a separator, which takes up height but adds no line.
    const struct {
        const char* label;
        const char* shortcut; // "" none, ">" a submenu
    } items[] = {
        {"New Tab", "Ctrl+T"},           {"New Window", "Ctrl+N"},
        {"New Private Window", "Ctrl+Shift+P"}, {"-", ""},
        {"Open File…", "Ctrl+O"},        {"Save Page As…", "Ctrl+S"},
        {"Email Link…", ""},             {"Print…", "Ctrl+P"},
        {"-", ""},                       {"Import from Another Browser…", ""},
        {"Recently Closed Tabs", ">"},   {"Work Offline", ""},
        {"-", ""},                       {"Quit", "Ctrl+Q"},
    };
    // The height is fixed and does not follow the table. The 11 entries take 28 points each and
    // the 3 separators 11, which with the 8 at the top makes 349 of the 440 points; there is room
    // for three more entries before the box has to grow.
    const QRectF box(8 * s, 34 * s, 340 * s, 440 * s);
    p.setPen(QPen(dark ? QColor(70, 70, 75) : QColor(205, 205, 205), s));
    p.setBrush(panel);
    p.drawRoundedRect(box, 6 * s, 6 * s);
    double y = box.top() + 8 * s;
    for (const auto& item : items) {
        const QString label = QString::fromUtf8(item.label);
        if (label == QLatin1String("-")) {
            p.fillRect(QRectF(box.left() + 10 * s, y + 5 * s, box.width() - 20 * s, std::max(1.0, s)),
                       dark ? QColor(72, 72, 78) : QColor(226, 226, 226));
            y += 11 * s;
            continue;
        }
        // Label and shortcut are drawn into the same rectangle, one aligned left and the other
        // right, which keeps them on one row however long they are.
        const QRectF row(box.left() + 28 * s, y, box.width() - 44 * s, 26 * s);
        p.setFont(sans(14 * s));
        p.setPen(ink);
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, label);
        const QString shortcut = QString::fromUtf8(item.shortcut);
        QString line = label;
        if (shortcut == QLatin1String(">")) {
            p.setPen(QPen(grey, 1.5 * s));
            // The tip of the arrow. It is drawn with lines and not recorded, so "Recently Closed
            // Tabs" is expected without any sign after it.
            const QPointF c(row.right() - 4 * s, row.center().y());
            p.drawLine(c + QPointF(-4 * s, -5 * s), c);
            p.drawLine(c, c + QPointF(-4 * s, 5 * s));
        } else if (!shortcut.isEmpty()) {
            p.setFont(sans(13 * s));
            p.setPen(grey);
            p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, shortcut);
            // A row is expected as label, blank, shortcut: "New Tab Ctrl+T". A reader that gives
            // the labels first and then the column of shortcuts pays for it in edits.
            line += QLatin1Char(' ') + shortcut;
        }
        pane.lines << line;
        y += 28 * s;
    }
    // The page behind the menu shows on its right.
    p.setFont(sans(15 * s));
    p.setPen(ink);
    const QStringList behind{QStringLiteral("Release notes"), QStringLiteral("Tabs can be pinned"),
                             QStringLiteral("Downloads resume")};
    Pane right{QStringLiteral("page"), QRect(int(360 * s), int(34 * s), image.width() - int(360 * s),
                                             image.height() - int(34 * s)),
               behind};
    for (qsizetype k = 0; k < behind.size(); ++k)
        p.drawText(QRectF(380 * s, (90 + 40 * k) * s, 250 * s, 24 * s), Qt::AlignLeft | Qt::AlignVCenter, behind[k]);
    p.end();
    // With this the three panes meet without overlap: the bar above 34 points, the menu left of
    // 360 and the page right of it.
    pane.rect = QRect(0, int(34 * s), int(360 * s), image.height() - int(34 * s));
    Screen screen;
    screen.name = QStringLiteral("menu-%1-%2x").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(scale);
    screen.group = QStringLiteral("menu");
    screen.scale = scale;
    screen.image = image;
    screen.panes = {pane, barPane, right};
    // Sorting by the top edge could tear a row apart, since a label and its smaller shortcut need
    // not have the same top. Keeping the reader's order also makes a wrong order visible in the
    // score.
    screen.readerOrder = true;
    return screen;
}

// A settings window at 2x whose panes stand a few points apart, each text
// starting close to the divider: sections, settings written out, and a
// list of people with the time of their last message.
Screen narrowPanes(int scale) {
    const double s = scale;
    QImage image(int(1280 * s), int(760 * s), QImage::Format_ARGB32);
    image.fill(QColor(242, 242, 242));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Text ends and begins this far from the dividers: section names may run to 224 points,
    // settings go from 236 to 884 and people start at 896. At 2x only 12 pixels lie between a
    // divider and the text on its right.
    const double gap = 6; // points between a divider and the text beside it
    const QColor ink(30, 30, 30);
    const QColor grey(110, 110, 110);

    Pane sections{QStringLiteral("sections"), QRect(0, 0, int(230 * s), image.height()), {}};
    Pane settings{QStringLiteral("settings"), QRect(int(230 * s), 0, int(660 * s), image.height()), {}};
    Pane people{QStringLiteral("people"), QRect(int(890 * s), 0, image.width() - int(890 * s), image.height()), {}};
    p.fillRect(sections.rect, QColor(234, 234, 236));
    p.fillRect(settings.rect, Qt::white);
    p.fillRect(people.rect, QColor(248, 248, 248));
    // Drawn after the panes are filled, or the fills would cover them. A divider lies on the first
    // pixels of the pane to its right, not between two panes.
    for (const int divider : {230, 890})
        p.fillRect(QRectF(divider * s, 0, std::max(1.0, s), image.height()), QColor(214, 214, 214));

    const QStringList sectionNames{QStringLiteral("General"),  QStringLiteral("Backups"),
                                   QStringLiteral("Privacy"),  QStringLiteral("Notifications"),
                                   QStringLiteral("Accounts"), QStringLiteral("Keyboard shortcuts"),
                                   QStringLiteral("Storage"),  QStringLiteral("Updates")};
    p.setFont(sans(14 * s));
    p.setPen(ink);
    for (qsizetype k = 0; k < sectionNames.size(); ++k)
        p.drawText(QRectF(14 * s, (20 + 34 * k) * s, (230 - 14 - gap) * s, 24 * s), Qt::AlignLeft | Qt::AlignVCenter,
                   sectionNames[k]);
    sections.lines = sectionNames;

    const QStringList settingLines{QStringLiteral("Backups"),
                                   QStringLiteral("Turn on backups to keep a copy of every file you change"),
                                   QStringLiteral("Back up every hour while the computer is plugged in"),
                                   QStringLiteral("Keep daily copies for a month and weekly copies after that"),
                                   QStringLiteral("Last backup: today at 12:18, 4.2 GB copied"),
                                   QStringLiteral("Skip folders larger than 20 GB when the disk is almost full"),
                                   QStringLiteral("Warn me when a backup has not finished for three days"),
                                   QStringLiteral("Encrypt the backup disk with a password of its own"),
                                   QStringLiteral("Restore files from an older backup on this computer")};
    // The first line is the heading, larger and bold. "Backups" is also a section name, and has to
    // be read in both panes.
    for (qsizetype k = 0; k < settingLines.size(); ++k) {
        p.setFont(sans((k == 0 ? 20 : 14) * s, k == 0));
        p.setPen(k == 0 ? ink : QColor(40, 40, 40));
        p.drawText(QRectF((230 + gap) * s, (20 + 40 * k) * s, (660 - 2 * gap) * s, 28 * s),
                   Qt::AlignLeft | Qt::AlignVCenter, settingLines[k]);
    }
    settings.lines = settingLines;

    const struct {
        const char* name;
        const char* time;
    } list[] = {{"Jóhanna Berg", "12:18"}, {"Paul Young", "11:42"},  {"Agnieszka Nowak", "09:05"},
                {"Greg Lopez", "Yesterday"}, {"Dora Quigley", "Mon"}, {"Pyotr Jung", "Sun"}};
    for (qsizetype k = 0; k < qsizetype(std::size(list)); ++k) {
        const QRectF row((890 + gap) * s, (20 + 44 * k) * s, (390 - 2 * gap) * s, 26 * s);
        p.setFont(sans(15 * s));
        p.setPen(ink);
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(list[k].name));
        p.setFont(sans(12 * s));
        p.setPen(grey);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(list[k].time));
        // Name and time make one expected line, "Paul Young 11:42", though they stand at opposite
        // ends of the row.
        people.lines << QString::fromUtf8(list[k].name) + QLatin1Char(' ') + QString::fromUtf8(list[k].time);
    }
    p.end();
    Screen screen;
    screen.name = QStringLiteral("narrow-light-%1x").arg(scale);
    screen.group = QStringLiteral("narrow");
    screen.scale = scale;
    screen.image = image;
    screen.panes = {sections, settings, people};
    screen.readerOrder = true;
    return screen;
}

} // namespace

// Gives 13 screens: four of panes and nine others. They are painted anew on every call, so a
// caller that needs them more than once does well to keep the list. Names must stay distinct, as
// score() uses them in its keys.
QList<Screen> all() {
    QList<Screen> screens;
    for (const int scale : {1, 2})
        for (const bool dark : {false, true})
            screens << panes(dark, scale);
    screens << canvas() << faint(1) << faint(2) << alpha(1) << alpha(2) << pale(1, false) << pale(2, false) << pale(1, true) << pale(2, true);
    return screens;
}

QList<Screen> heldOut() { return {menu(1, false), menu(2, true), narrowPanes(2)}; }

// Works in passes over the same pieces: hand them to panes, compare the texts pane by pane, judge
// the unsure marks, count overlapping pairs, then look for the faint lines. The screen needs at
// least one pane, because a piece that lies in none goes to index 0.
Score score(const Screen& screen, const QList<Piece>& pieces) {
    Score out;
    QList<QList<Piece>> perPane(screen.panes.size());
    for (const Piece& piece : pieces) {
        qsizetype home = 0;
        int touched = 0;
        for (qsizetype k = 0; k < screen.panes.size(); ++k) {
            const QRectF pane(screen.panes[k].rect);
            // QRectF counts its edges as inside, so a middle exactly on a shared edge lies in both
            // panes and the later one wins: at 1x a middle at x = 300 goes to the chat and not the
            // sidebar.
            if (pane.contains(piece.rect.center())) home = k;
            // The limit is 12 pixels at any scale. On the 1x panes screen a piece from 250 to 320
            // has 50 pixels in the sidebar and 20 in the chat and is a crossing; one from 250 to
            // 310 has only 10 in the chat and is not.
            const QRectF both = pane.intersected(piece.rect);
            // More than a glyph's width inside: the piece holds text from
            // that pane.
            if (both.width() >= 12) ++touched;
        }
        // Counted once however many panes it touches. The whole text still goes to one pane, so it
        // costs twice: as extra text there and as missing text in the other.
        if (touched > 1) ++out.crossings;
        perPane[home].append(piece);
    }
    for (qsizetype k = 0; k < screen.panes.size(); ++k) {
        QList<Piece>& mine = perPane[k];
        if (!screen.readerOrder)
            std::stable_sort(mine.begin(), mine.end(), [](const Piece& a, const Piece& b) {
                // Tops are compared exactly. Treating nearly equal ones as equal would not be a
                // consistent order, which the sort requires. Pieces that agree in both edges keep
                // the reader's order, as the sort is stable.
                if (a.rect.top() != b.rect.top()) return a.rect.top() < b.rect.top();
                return a.rect.left() < b.rect.left();
            });
        QStringList texts;
        for (const Piece& piece : mine)
            texts << piece.text;
        const QString truth = ReadingScenes::normalised(screen.panes[k].lines.join(QLatin1Char('\n')));
        // Both sides are joined and normalised alike, so where the reader breaks its pieces does
        // not matter as long as it breaks between words. A pane without pieces costs its full
        // length.
        const int distance = ReadingScenes::editDistance(ReadingScenes::normalised(texts.join(QLatin1Char('\n'))), truth);
        // Counted in scalars and not in QString's UTF-16 units, to match the distance, which is
        // the other half of the rate.
        const int length = int(truth.toUcs4().size());
        // A pane is added under three keys, for example "chat", "all" and "chat@panes-dark-2x". A
        // missing key starts at zero for both numbers. They are kept as sums and not divided here,
        // so longer panes weigh more in "all".
        for (const QString& key :
             {screen.panes[k].kind, QStringLiteral("all"), screen.panes[k].kind + u'@' + screen.name}) {
            out.errors[key].first += distance;
            out.errors[key].second += length;
        }
    }
    for (qsizetype k = 0; k < screen.panes.size(); ++k) {
        // The truth is the whole pane and not a single line, so a piece holding half a line or two
        // joined ones can still be right. Correct text that landed in the wrong pane is judged
        // against that pane's lines.
        const QList<uint> truth =
            ReadingScenes::normalised(screen.panes[k].lines.join(QLatin1Char('\n'))).toUcs4();
        for (const Piece& piece : perPane[k])
            out.marks.count(piece.text, truth, piece.confident);
    }
    for (qsizetype a = 0; a < pieces.size(); ++a)
        for (qsizetype b = a + 1; b < pieces.size(); ++b) {
            // Starting `b` after `a` takes each pair once. Rectangles that only touch, such as
            // lines from 20 to 40 and from 40 to 60, do not count; any real overlap does, however
            // thin.
            const QRectF both = pieces[a].rect.intersected(pieces[b].rect);
            if (both.width() > 0 && both.height() > 0) ++out.overlaps;
        }
    QStringList everything;
    for (const Piece& piece : pieces)
        everything << piece.text;
    // Joined over all panes in the reader's own order, so a faint line is found wherever it was
    // read, also when it was split over pieces that follow each other.
    const QList<uint> read = ReadingScenes::normalised(everything.join(QLatin1Char('\n'))).toUcs4();
    for (const QString& line : screen.faint) {
        const QList<uint> wanted = ReadingScenes::normalised(line).toUcs4();
        // Multiplying by 5 keeps the test for a fifth in whole numbers. "Seen by 4 people" has 16
        // scalars: 3 edits give 15 and it is found, 4 give 20 and it is missing. Lines under five
        // scalars must match exactly, such as "已读 3 人", which is four once its blanks are gone.
        if (ReadingScenes::distanceWithin(wanted, read) * 5 > wanted.size()) ++out.faintMissing;
    }
    return out;
}

} // namespace ReadingScreens
