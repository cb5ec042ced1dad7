/*
 * Holds the process's one update controller and what is known of updates: a version waiting to be
 * announced and the version just installed. Starting needs both feed keys and a framework; once
 * the controller exists, the install record in the defaults is compared with the running version.
 * The delegate feeds later events into the same shared state through setAvailableVersion() and
 * recordInstall(), and the onChange() listener hears of a changed announcement.
 */
#include "Zephlet/Update/Updater.h"

#include <QRegularExpression>

#include <memory>

#include "Platform/Platform.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Text/RegexCache.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Update/UpdaterDelegate.h"

namespace Updater {

namespace {

const QString kJustUpdatedVersion = QStringLiteral("justUpdatedVersion");
const QString kJustUpdatedNotes = QStringLiteral("justUpdatedNotes");

struct State {
    std::unique_ptr<Platform::UpdateController> controller;
    std::optional<QString> availableVersion;
    std::optional<JustUpdated> justUpdated;
    std::function<void()> onChange = [] {};
};

State& state() {
    static State s;
    return s;
}

bool nonEmptyString(const QVariantMap& info, const QString& key) {
    // The type is tested first because toString() would turn a number such as 5 into a non-empty
    // "5". A missing key gives an invalid QVariant and fails too.
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

void forgetJustUpdatedRecord() {
    Defaults& defaults = Defaults::standard();
    defaults.remove(kJustUpdatedVersion);
    defaults.remove(kJustUpdatedNotes);
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    // LF, VT, FF and CR, then NEL and the Unicode line and paragraph separators. CR LF counts as
    // two breaks; plainNotes() drops the empty line between them.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

bool shouldStart(const std::optional<QVariantMap>& info) {
    return info && nonEmptyString(*info, BundleInfo::kFeedURL) && nonEmptyString(*info, BundleInfo::kPublicEDKey);
}

QVariantMap bundleInfo() {
    QVariantMap info;
    for (const QString& key : {BundleInfo::kFeedURL, BundleInfo::kPublicEDKey})
        if (auto value = BundleInfo::value(key)) info.insert(key, *value);
    return info;
}

void start() {
    State& s = state();
    // Only a live controller ends the call here: a failed attempt leaves it null, so the next
    // start() tries again.
    if (s.controller) return;
    const QVariantMap info = bundleInfo();
    if (!shouldStart(info)) return;
    Platform::UpdateFramework* framework = Platform::updateFramework();
    if (!framework) return;
    s.controller = framework->startUpdater(info.value(BundleInfo::kFeedURL).toString(),
                                           info.value(BundleInfo::kPublicEDKey).toString(), delegate());
    if (!s.controller) return;

    // Reached only with a controller, so without a running updater justUpdated() stays empty and
    // the stored record is left alone.
    if (const std::optional<JustUpdated> record = Prefs::justUpdated(Defaults::standard())) {
        const std::optional<QString> running = BundleInfo::shortVersion();
        // With 2.1 on record, a running 2.1 keeps it; a running 2.0, or no known running version,
        // deletes it.
        if (running && *running == record->version)
            s.justUpdated = record;
        else
            forgetJustUpdatedRecord(); // the install did not happen, or an older record lingers
    }
}

bool isRunning() { return state().controller != nullptr; }

void checkForUpdates() {
    start();
    if (state().controller) state().controller->checkForUpdates();
}

std::optional<UpdateSettings> settings() {
    Platform::UpdateController* c = state().controller.get();
    if (!c) return std::nullopt;
    // The closures hold the bare pointer to a controller that State owns, so they must not be
    // called after resetForTesting() has destroyed it.
    return UpdateSettings{
        [c] { return c->automaticallyChecksForUpdates(); },
        [c](bool on) { c->setAutomaticallyChecksForUpdates(on); },
        [c] { return c->automaticallyDownloadsUpdates(); },
        [c](bool on) { c->setAutomaticallyDownloadsUpdates(on); },
    };
}

std::optional<JustUpdated> justUpdated() { return state().justUpdated; }

void markJustUpdatedSeen() {
    State& s = state();
    if (!s.justUpdated) return;
    s.justUpdated.reset();
    forgetJustUpdatedRecord();
}

std::optional<QString> availableVersion() { return state().availableVersion; }

std::function<void()>& onChange() { return state().onChange; }

void setAvailableVersion(const std::optional<QString>& version) {
    State& s = state();
    // A repeated value is dropped here, so the delegate can clear the version on user attention
    // and again at the session's end with a single notice.
    if (s.availableVersion == version) return;
    // Stored before the callback runs, so a listener that asks availableVersion() gets the new
    // value.
    s.availableVersion = version;
    // onChange() hands out a reference, so the function may have been set to an empty one, and
    // calling that would throw.
    if (s.onChange) s.onChange();
}

void recordInstall(const Platform::UpdateItem& item) {
    Defaults& defaults = Defaults::standard();
    defaults.setString(kJustUpdatedVersion, item.displayVersion);
    defaults.setString(kJustUpdatedNotes, plainNotes(item.itemDescription.value_or(QString()), kNotesLimit));
    // The installer may end this process before the next turn of the loop.
    defaults.flush();
}

QList<QMap<QString, QString>> feedParameters(const std::optional<QString>& version, const QString& installed) {
    return {
        {{QStringLiteral("key"), QStringLiteral("version")},
         {QStringLiteral("value"), version.value_or(QStringLiteral("unknown"))}},
        {{QStringLiteral("key"), QStringLiteral("installed")}, {QStringLiteral("value"), installed}},
    };
}

QString plainNotes(const QString& html, qsizetype limit) {
    // The order matters: list items and block ends are translated before all tags are stripped,
    // and references are decoded after that, so "&lt;b&gt;" survives as the text "<b>". For
    // example, "<li>Fast</li><li>A &amp;lt; B</li>" becomes "• Fast" and "• A &lt; B" on two
    // lines.
    QString text = html;
    // After "li" the pattern wants white space or ">", so "<link>" is not taken for a list item.
    text.replace(RegexCache::get(QStringLiteral("<li(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("• "));
    text.replace(
        RegexCache::get(QStringLiteral("<br\\s*/?>|</(li|p|div|h[1-6])>"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("\n"));
    text.remove(RegexCache::get(QStringLiteral("<[^>]*>")));
    // "&amp;" last, so an escaped reference stays a reference as text.
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));

    QStringList lines;
    QString line;
    auto flushLine = [&] {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines.append(trimmed);
        line.clear();
    };
    for (const QChar c : text) {
        if (isLineBreak(c))
            flushLine();
        else
            line += c;
    }
    // The last line has no break after it and would be lost without this call.
    flushLine();
    return Text::prefixCharacters(lines.join(QLatin1Char('\n')), std::max<qsizetype>(0, limit));
}

UpdaterDelegate& delegate() {
    static UpdaterDelegate instance;
    return instance;
}

// Replacing the whole state destroys the controller and puts the listener back to one that does
// nothing; the record in the defaults stays.
void resetForTesting() { state() = State{}; }

} // namespace Updater
