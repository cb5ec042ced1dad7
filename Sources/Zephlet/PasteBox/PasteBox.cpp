#include "PasteBox.h"

#include <cstdlib>
#include <utility>

#include <QStringList>

namespace PasteBox {

std::optional<RGB> RGB::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    int channels[3];
    const char* keys[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        const QJsonValue v = object.value(QLatin1String(keys[i]));
        if (!v.isDouble()) return std::nullopt;
        const double d = v.toDouble();
        // Integers only: 1.5 is no channel value.
        if (!(d >= 0 && d <= 255) || d != double(int(d))) return std::nullopt;
        channels[i] = int(d);
    }
    return RGB{std::uint8_t(channels[0]), std::uint8_t(channels[1]), std::uint8_t(channels[2])};
}

QJsonObject RGB::toJson() const {
    return QJsonObject{{QStringLiteral("r"), int(r)}, {QStringLiteral("g"), int(g)}, {QStringLiteral("b"), int(b)}};
}

QString RGB::text() const { return QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b); }

int distance(RGB a, RGB b) { return std::abs(int(a.r) - b.r) + std::abs(int(a.g) - b.g) + std::abs(int(a.b) - b.b); }

QString name(Handoff handoff) {
    switch (handoff) {
    case Handoff::toolbar: return QStringLiteral("toolbar");
    case Handoff::mention: return QStringLiteral("mention");
    case Handoff::pasteMedia: return QStringLiteral("pasteMedia");
    case Handoff::appScreenshot: return QStringLiteral("appScreenshot");
    case Handoff::sendButton: return QStringLiteral("sendButton");
    case Handoff::voice: return QStringLiteral("voice");
    case Handoff::quote: return QStringLiteral("quote");
    case Handoff::clickMessages: return QStringLiteral("clickMessages");
    case Handoff::switchChat: return QStringLiteral("switchChat");
    case Handoff::switchApp: return QStringLiteral("switchApp");
    case Handoff::escape: return QStringLiteral("escape");
    case Handoff::otherShortcut: return QStringLiteral("otherShortcut");
    case Handoff::quit: return QStringLiteral("quit");
    }
    return {};
}

QString name(Lost lost) {
    switch (lost) {
    case Lost::noPermission: return QStringLiteral("noPermission");
    case Lost::notFound: return QStringLiteral("notFound");
    case Lost::draft: return QStringLiteral("draft");
    case Lost::caretInsideDraft: return QStringLiteral("caretInsideDraft");
    case Lost::windowGone: return QStringLiteral("windowGone");
    case Lost::noCapture: return QStringLiteral("noCapture");
    }
    return {};
}

QString name(Remeasure why) {
    switch (why) {
    case Remeasure::mouseUp: return QStringLiteral("mouseUp");
    case Remeasure::windowMoved: return QStringLiteral("windowMoved");
    case Remeasure::appActivated: return QStringLiteral("appActivated");
    case Remeasure::appearanceChanged: return QStringLiteral("appearanceChanged");
    case Remeasure::afterPlace: return QStringLiteral("afterPlace");
    case Remeasure::spaceChanged: return QStringLiteral("spaceChanged");
    }
    return {};
}

namespace {

Profile chatProfile(bool dark) {
    Profile p;
    p.bundleID = QStringLiteral("com.tencent.xinWeChat");
    p.dark = dark;
    p.textInsets = {11, 14.8, 39, 14};
    p.fontName = QStringLiteral("PingFangSC-Regular");
    p.fontSize = 14;
    p.lineHeight = 20;
    p.firstBaseline = 15.5;
    p.cjkBaselineDrop = 0.5;
    p.caretWidth = 2;
    if (dark) {
        p.background = {30, 30, 31};
        p.border = RGB{52, 52, 53};
        p.textColor = {224, 224, 228};
        p.caretColor = {99, 156, 104};
        p.selectionColor = {38, 79, 120};
        p.measured = {QStringLiteral("background"), QStringLiteral("border"), QStringLiteral("textColor"),
                      QStringLiteral("fontName"), QStringLiteral("fontSize"), QStringLiteral("lineHeight"),
                      QStringLiteral("textInsets.left"), QStringLiteral("textInsets.top"),
                      QStringLiteral("firstBaseline"), QStringLiteral("caretColor"), QStringLiteral("caretWidth")};
    } else {
        p.background = {250, 250, 250};
        p.border = RGB{224, 224, 224};
        p.textColor = {25, 25, 26};
        p.caretColor = {119, 187, 125};
        p.selectionColor = {201, 233, 215};
        p.measured = {QStringLiteral("background"), QStringLiteral("border"), QStringLiteral("textColor"),
                      QStringLiteral("selectionColor"), QStringLiteral("caretColor"), QStringLiteral("caretWidth")};
    }
    return p;
}

} // namespace

const QList<Profile>& profiles() {
    static const QList<Profile> table{chatProfile(true), chatProfile(false)};
    return table;
}

std::optional<QString> servedApplication(const QString& id) {
    // The Linux client of the chat application the profiles were drawn
    // from sets WM_CLASS "wechat", "wechat"; the desktop reports the class.
    static const QList<std::pair<QString, QStringList>> linuxClients{
        {QStringLiteral("com.tencent.xinWeChat"), {QStringLiteral("wechat")}},
    };
    if (id.isEmpty()) return std::nullopt;
    for (const Profile& p : profiles())
        if (p.bundleID == id) return id;
    for (const auto& [identifier, classes] : linuxClients)
        if (classes.contains(id)) return identifier;
    return std::nullopt;
}

std::optional<Profile> profile(const QString& bundleID, bool dark) {
    const std::optional<QString> identifier = servedApplication(bundleID);
    if (!identifier) return std::nullopt;
    for (const Profile& p : profiles())
        if (p.bundleID == *identifier && p.dark == dark) return p;
    return std::nullopt;
}

} // namespace PasteBox
