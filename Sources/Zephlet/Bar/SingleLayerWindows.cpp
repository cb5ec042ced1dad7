/*
 * Judges from the window list whether an input method is showing candidates near the caret.
 * windowsWhere drops this program's own and fully transparent windows and attaches an owner to the
 * rest, imeWindows keeps those whose owner isIMEOwner recognises, and ownCandidateBars adds bars
 * found by shape in one given process. Their lists can be joined and handed to candidateVisible,
 * which decides by size and distance. Each call reads the window list afresh, so a result
 * describes one moment.
 */
#include "Zephlet/Bar/SingleLayerWindows.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

#include "Platform/Platform.h"

namespace SingleLayer {

namespace {

struct Owner {
    QString name;
    QString bundleID;
};

// Everything on screen but this program's windows and invisible ones.
template <typename Keep>
QList<IMEWindow> windowsWhere(Keep keep) {
    const qint32 own = Platform::workspace().currentProcessID();
    QHash<qint32, Owner> owners; // per call: the running applications once per process
    QList<IMEWindow> out;
    for (const Platform::WindowInfo& window : Platform::windowList().onScreenWindows()) {
        if (window.ownerPid <= 0 || window.ownerPid == own) continue;
        if (window.alpha <= 0) continue;
        auto found = owners.find(window.ownerPid);
        if (found == owners.end()) {
            const auto app = Platform::workspace().application(window.ownerPid);
            Owner owner;
            // The window list's own name wins, then the running application's, then a question
            // mark, so the name is not left empty.
            owner.name = !window.ownerName.isEmpty() ? window.ownerName
                         : app && !app->name.isEmpty() ? app->name
                                                       : QStringLiteral("?");
            owner.bundleID = app ? app->bundleID : QString();
            found = owners.insert(window.ownerPid, owner);
        }
        // The filter both chooses and converts: an empty optional drops the window, a value goes
        // into the result.
        if (auto kept = keep(window, *found)) out.append(*kept);
    }
    return out;
}

} // namespace

bool isIMEOwner(const QString& name, const QString& bundleID) {
    static const QStringList keywords{
        QStringLiteral("inputmethod"), QStringLiteral("scim"),    QStringLiteral("sogou"),
        QStringLiteral("pinyin"),      QStringLiteral("itabc"),   QStringLiteral("tcim"),
        QStringLiteral("kotoeri"),     QStringLiteral("rime"),    QStringLiteral("squirrel"),
        QStringLiteral("wetype"),      QStringLiteral("inputsource"),
    };
    // Keywords are lower case and matched anywhere inside the text. The space between the two
    // parts stops a keyword from matching across the end of the name and the start of the
    // identifier.
    const QString joined = (name + QLatin1Char(' ') + bundleID).toLower();
    return std::any_of(keywords.begin(), keywords.end(), [&](const QString& k) { return joined.contains(k); });
}

QList<IMEWindow> imeWindows() {
    return windowsWhere([](const Platform::WindowInfo& window, const Owner& owner) -> std::optional<IMEWindow> {
        if (!isIMEOwner(owner.name, owner.bundleID)) return std::nullopt;
        return IMEWindow{owner.name, owner.bundleID, window.layer, window.frame};
    });
}

QList<IMEWindow> ownCandidateBars(qint32 pid) {
    QList<IMEWindow> out;
    for (const Platform::WindowInfo& window : Platform::windowList().onScreenWindows()) {
        // Such a bar belongs to the application, so its owner's name tells nothing; layer and size
        // alone pick it out.
        if (window.ownerPid != pid || window.layer != 20) continue;
        const QRectF& f = window.frame;
        if (f.height() < 16 || f.height() > 48 || f.width() < 100) continue;
        out.append(IMEWindow{QStringLiteral("own"), QString(), 20, f});
    }
    return out;
}

bool candidateVisible(const QList<IMEWindow>& windows, const std::optional<QRectF>& caret) {
    for (const IMEWindow& window : windows) {
        const QRectF& w = window.frame;
        if (w.width() < 20 || w.height() < 12) continue;
        // Without a caret to measure from, one window of sufficient size is enough.
        if (!caret) return true;
        // y grows upwards: a window's bottom is its smallest y.
        const double gap = std::max(w.top() - caret->bottom(), caret->top() - w.bottom());
        if (gap <= 80 && w.left() >= caret->left() - 800 && w.left() <= caret->right() + 120) return true;
    }
    return false;
}

std::optional<QString> currentInputSourceID() {
    const QString id = Platform::inputSources().currentSourceID();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

} // namespace SingleLayer
