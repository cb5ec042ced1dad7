/*
 * Turns the JSON bytes of a scene into segments, translations and optional settings, or into one
 * message naming the path and line at fault. parse() checks the document as a whole, then the
 * optional top-level values, then the segments in order, and stops at the first error. The small
 * readers for rectangles and byte lists return nothing for a bad value, and parse() words the
 * message. Qt's JSON values carry no positions, so the line in a segment error comes from a second
 * scan of the raw bytes.
 */
#include "Zephlet/Painting/PaintScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

int lineAt(const QByteArray& bytes, qsizetype offset) {
    return int(bytes.left(std::clamp<qsizetype>(offset, 0, bytes.size())).count('\n')) + 1;
}

// The line where the n-th element of the "segments" array starts (an
// approximation good enough to find it: the n-th "{" at depth 2 after the
// key).
int segmentLine(const QByteArray& bytes, int index) {
    const qsizetype key = bytes.indexOf("\"segments\"");
    if (key < 0) return 1;
    // Depth is 0 before the array's own bracket and 1 directly inside it, so only a brace met at
    // depth 1 starts an element. The brace of a nested object such as "colors" is met at depth 2
    // and is not counted.
    int depth = 0;
    int seen = -1;
    bool inString = false;
    for (qsizetype i = bytes.indexOf('[', key); i >= 0 && i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Brackets inside strings must not move the depth. Skipping the character after a
        // backslash keeps an escaped quote from ending the string early.
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (depth == 1 && c == '{' && ++seen == index) return lineAt(bytes, i);
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) break;
        }
    }
    return lineAt(bytes, key);
}

std::optional<QRectF> rect(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 4) return std::nullopt;
    for (const QJsonValue& v : a)
        if (!v.isDouble()) return std::nullopt;
    return QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

std::optional<QList<std::uint8_t>> bytesOf(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QList<std::uint8_t> out;
    for (const QJsonValue& v : value.toArray()) {
        const double d = v.toDouble(-1);
        // The range is checked before the cast, because converting an out-of-range double to an
        // 8-bit integer is undefined. Fractions are cut, so 12.9 becomes 12.
        if (!v.isDouble() || d < 0 || d > 255) return std::nullopt;
        out.append(std::uint8_t(d));
    }
    return out;
}

} // namespace

std::variant<PaintScene, QString> PaintScene::parse(const QByteArray& bytes, const QString& path) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1:%2: %3").arg(path).arg(lineAt(bytes, error.offset)).arg(error.errorString());
    const QJsonObject root = document.object();
    if (!document.isObject() || !root.value(QStringLiteral("segments")).isArray())
        return QStringLiteral("%1:1: expected an object with a \"segments\" array").arg(path);

    PaintScene scene;
    if (root.contains(QStringLiteral("size"))) {
        const QJsonArray s = root.value(QStringLiteral("size")).toArray();
        if (s.size() != 2 || !s[0].isDouble() || !s[1].isDouble())
            return QStringLiteral("%1:1: \"size\" must be [width, height]").arg(path);
        scene.size = QSizeF(s[0].toDouble(), s[1].toDouble());
    }
    // A value that is not a number is ignored here, unlike "size" and "pane", which are errors
    // when malformed.
    if (root.value(QStringLiteral("fontSize")).isDouble()) scene.fontSize = root.value(QStringLiteral("fontSize")).toDouble();
    if (root.contains(QStringLiteral("pane"))) {
        scene.pane = rect(root.value(QStringLiteral("pane")));
        if (!scene.pane) return QStringLiteral("%1:1: \"pane\" must be [x, y, width, height]").arg(path);
    }
    const QString progress = root.value(QStringLiteral("progress")).toString();
    if (progress == QLatin1String("reading")) scene.progress = WatchProgress::reading;
    if (progress == QLatin1String("translating")) scene.progress = WatchProgress::translating;

    const QJsonArray segments = root.value(QStringLiteral("segments")).toArray();
    for (int i = 0; i < segments.size(); ++i) {
        auto fail = [&](const QString& message) {
            return QStringLiteral("%1:%2: segments[%3]: %4").arg(path).arg(segmentLine(bytes, i)).arg(i).arg(message);
        };
        if (!segments[i].isObject()) return fail(QStringLiteral("not an object"));
        const QJsonObject o = segments[i].toObject();
        Segment s;
        // The position also replaces an "id" that is not a string; the third segment would get
        // "2".
        s.id = o.value(QStringLiteral("id")).toString(QString::number(i));
        s.text = o.value(QStringLiteral("text")).toString();
        const auto frame = rect(o.value(QStringLiteral("frame")));
        if (!frame) return fail(QStringLiteral("\"frame\" must be [x, y, width, height]"));
        s.frame = *frame;
        s.lineHeight = o.value(QStringLiteral("lineHeight")).toDouble(frame->height());
        if (o.contains(QStringLiteral("space"))) {
            const auto space = rect(o.value(QStringLiteral("space")));
            if (!space) return fail(QStringLiteral("\"space\" must be [x, y, width, height]"));
            s.space = *space;
        }
        s.roomBelow = o.value(QStringLiteral("roomBelow")).toDouble(0);
        s.inkInset = o.value(QStringLiteral("inkInset")).toDouble(0);
        if (o.contains(QStringLiteral("colors"))) {
            const QJsonObject c = o.value(QStringLiteral("colors")).toObject();
            const auto background = bytesOf(c.value(QStringLiteral("background")));
            const auto text = bytesOf(c.value(QStringLiteral("text")));
            if (!background || !text) return fail(QStringLiteral("\"colors\" must hold byte arrays"));
            s.colors = SegmentColors{*background, *text};
        }
        // An absent key leaves no entry, while an empty string is stored as an empty translation.
        // Segments that share an id share one entry, and the last one wins.
        if (o.contains(QStringLiteral("translation"))) scene.translations.insert(s.id, o.value(QStringLiteral("translation")).toString());
        scene.segments.append(s);
    }
    return scene;
}
