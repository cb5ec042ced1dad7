#include "Platform/Linux/ApertiumModes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <unicode/uloc.h>

namespace Platform::Linux::Apertium {

namespace {

// Splits a mode file into stages of words, honouring single quotes, double
// quotes and backslashes the way a shell would for plain words. Anything
// that would make a shell do more than run a pipeline fails.
std::optional<QList<QStringList>> splitStages(const QString& text) {
    QList<QStringList> stages;
    QStringList words;
    QString word;
    bool inWord = false;
    auto endWord = [&] {
        if (inWord) words.append(word);
        word.clear();
        inWord = false;
    };
    auto endStage = [&]() -> bool {
        endWord();
        if (words.isEmpty()) return false;
        stages.append(words);
        words.clear();
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\'') {
            const qsizetype close = text.indexOf(u'\'', i + 1);
            if (close < 0) return std::nullopt;
            word += text.mid(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < text.size() && text.at(j) != u'"'; ++j) {
                const QChar d = text.at(j);
                if (d == u'$' || d == u'`') return std::nullopt;
                if (d == u'\\' && j + 1 < text.size()) {
                    const QChar next = text.at(j + 1);
                    if (next == u'"' || next == u'\\' || next == u'$' || next == u'`') {
                        word += next;
                        ++j;
                        continue;
                    }
                }
                word += d;
            }
            if (j >= text.size()) return std::nullopt;
            inWord = true;
            i = j;
        } else if (c == u'\\') {
            if (i + 1 >= text.size()) return std::nullopt;
            const QChar next = text.at(++i);
            if (next != u'\n') {
                word += next;
                inWord = true;
            }
        } else if (c == u'|') {
            if (!endStage()) return std::nullopt;
        } else if (c.isSpace()) {
            endWord();
        } else if (QStringLiteral(";&<>()`*?[]{}~#").contains(c)) {
            return std::nullopt;
        } else if (c == u'$') {
            // Only the two positional options of a mode are known.
            if (i + 1 < text.size() && (text.at(i + 1) == u'1' || text.at(i + 1) == u'2') &&
                (i + 2 >= text.size() || text.at(i + 2).isSpace() || text.at(i + 2) == u'|')) {
                word += c;
                word += text.at(++i);
                inWord = true;
            } else {
                return std::nullopt;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (!endStage()) return std::nullopt;
    return stages;
}

QString languageSubtag(const QString& identifier) {
    const QString tag = identifier.trimmed();
    const qsizetype end = tag.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    return (end < 0 ? tag : tag.left(end)).toLower();
}

// Three-letter codes to the two-letter ones ICU knows.
const QHash<QString, QString>& twoLetterCodes() {
    static const QHash<QString, QString> codes = [] {
        QHash<QString, QString> map;
        for (const char* const* code = uloc_getISOLanguages(); *code; ++code) {
            const QString two = QString::fromLatin1(*code);
            if (two.size() != 2) continue;
            const QString three = QString::fromLatin1(uloc_getISO3Language(*code));
            if (!three.isEmpty() && !map.contains(three)) map.insert(three, two);
        }
        // Codes Apertium uses that are not the ISO 639-2 form of a
        // two-letter code.
        map.insert(QStringLiteral("nob"), QStringLiteral("nb"));
        map.insert(QStringLiteral("nno"), QStringLiteral("nn"));
        map.insert(QStringLiteral("nor"), QStringLiteral("no"));
        map.insert(QStringLiteral("hbs"), QStringLiteral("sh"));
        map.insert(QStringLiteral("zlm"), QStringLiteral("ms"));
        return map;
    }();
    return codes;
}

// Languages Apertium files under a code that a program identifier does not
// spell out.
const QHash<QString, QStringList>& aliases() {
    static const QHash<QString, QStringList> map = {
        {QStringLiteral("sh"), {QStringLiteral("hbs")}},
        {QStringLiteral("sr"), {QStringLiteral("hbs")}},
        {QStringLiteral("hr"), {QStringLiteral("hbs")}},
        {QStringLiteral("bs"), {QStringLiteral("hbs")}},
        {QStringLiteral("ms"), {QStringLiteral("zlm")}},
        {QStringLiteral("nb"), {QStringLiteral("nor")}},
        {QStringLiteral("no"), {QStringLiteral("nob")}},
    };
    return map;
}

} // namespace

std::optional<Mode> parseModeName(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z]{2,3})(?:_([A-Za-z0-9]+))?-([a-z]{2,3})(?:_([A-Za-z0-9]+))?$"));
    const auto match = pattern.match(name);
    if (!match.hasMatch()) return std::nullopt;
    Mode mode;
    mode.name = name;
    mode.source = match.captured(1);
    mode.sourceVariant = match.captured(2);
    mode.target = match.captured(3);
    mode.targetVariant = match.captured(4);
    return mode;
}

std::optional<QList<QStringList>> parsePipeline(const QString& modeText) {
    auto stages = splitStages(modeText);
    if (!stages) return std::nullopt;
    for (QStringList& stage : *stages) {
        QStringList args;
        for (const QString& word : stage) {
            if (word == QLatin1String("$1")) {
                args.append(QStringLiteral("-n")); // generate without marking unknown words
            } else if (word == QLatin1String("$2")) {
                continue; // the tagger's option for showing ambiguity
            } else {
                args.append(word);
            }
        }
        if (args.isEmpty()) return std::nullopt;
        args.insert(1, QStringLiteral("-z"));
        stage = args;
    }
    return stages;
}

QList<Mode> installedModes(const QStringList& folders) {
    QList<Mode> modes;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.mode")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& file : files) {
            const QString name = file.chopped(5);
            if (seen.contains(name)) continue;
            auto mode = parseModeName(name);
            if (!mode) continue;
            mode->path = dir.filePath(file);
            seen.insert(name);
            modes.append(*mode);
        }
    }
    std::sort(modes.begin(), modes.end(), [](const Mode& a, const Mode& b) { return a.name < b.name; });
    return modes;
}

QStringList defaultModeFolders() {
    // Tests of language-pack installs confine the engine to a folder of
    // their own, so the machine's modes do not count.
    const QString only = qEnvironmentVariable("ZL_TEST_APERTIUM_MODES");
    if (!only.isEmpty()) return {only};
    QStringList folders;
    const QString dataDir = qEnvironmentVariable("APERTIUM_DATADIR");
    if (!dataDir.isEmpty()) folders.append(dataDir + QStringLiteral("/modes"));
    folders.append(QStringLiteral("/usr/share/apertium/modes"));
    folders.append(QStringLiteral("/usr/local/share/apertium/modes"));
    folders.removeDuplicates();
    return folders;
}

const QList<PackagedDirection>& debianDirections() {
    // Debian's Apertium language-pair packages and the directions their
    // data translates. Most pairs go both ways; the few that go one way
    // are listed once. Once a package is installed, its modes decide.
    static const QList<PackagedDirection> directions = [] {
        struct Pair {
            const char* package;
            const char* a;
            const char* b;
            bool bothWays;
        };
        static const Pair pairs[] = {
            {"apertium-afr-nld", "afr", "nld", true}, {"apertium-arg-cat", "arg", "cat", true},
            {"apertium-bel-rus", "bel", "rus", true}, {"apertium-br-fr", "br", "fr", false},
            {"apertium-cat-ita", "cat", "ita", true}, {"apertium-cat-srd", "cat", "srd", true},
            {"apertium-dan-nor", "dan", "nor", true}, {"apertium-en-gl", "en", "gl", true},
            {"apertium-eng-cat", "eng", "cat", true}, {"apertium-eng-spa", "eng", "spa", true},
            {"apertium-eo-ca", "ca", "eo", false},    {"apertium-eo-en", "en", "eo", false},
            {"apertium-eo-es", "es", "eo", false},    {"apertium-eo-fr", "fr", "eo", false},
            {"apertium-es-gl", "es", "gl", true},     {"apertium-es-pt", "es", "pt", true},
            {"apertium-es-ro", "es", "ro", true},     {"apertium-eu-en", "en", "eu", false},
            {"apertium-eu-es", "eu", "es", true},     {"apertium-fr-es", "fr", "es", true},
            {"apertium-fra-cat", "fra", "cat", true}, {"apertium-fra-frp", "fra", "frp", true},
            {"apertium-hbs-eng", "hbs", "eng", true}, {"apertium-hbs-mkd", "hbs", "mkd", true},
            {"apertium-hbs-slv", "hbs", "slv", true}, {"apertium-ind-zlm", "ind", "zlm", true},
            {"apertium-isl-eng", "isl", "eng", false}, {"apertium-isl-swe", "isl", "swe", true},
            {"apertium-mkd-bul", "mkd", "bul", true}, {"apertium-mkd-eng", "mkd", "eng", false},
            {"apertium-nno-nob", "nno", "nob", true}, {"apertium-oc-ca", "oc", "ca", true},
            {"apertium-oc-es", "oc", "es", true},     {"apertium-oci-fra", "oci", "fra", true},
            {"apertium-pol-szl", "pol", "szl", true}, {"apertium-por-cat", "por", "cat", true},
            {"apertium-pt-gl", "pt", "gl", true},     {"apertium-rus-ukr", "rus", "ukr", true},
            {"apertium-spa-arg", "spa", "arg", true}, {"apertium-spa-ast", "spa", "ast", true},
            {"apertium-spa-cat", "spa", "cat", true}, {"apertium-spa-ita", "spa", "ita", true},
            {"apertium-srd-ita", "srd", "ita", true}, {"apertium-swe-dan", "swe", "dan", true},
            {"apertium-swe-nor", "swe", "nor", true}, {"apertium-urd-hin", "urd", "hin", true},
        };
        QList<PackagedDirection> list;
        for (const Pair& pair : pairs) {
            const QString package = QString::fromLatin1(pair.package);
            list.append({package, QString::fromLatin1(pair.a), QString::fromLatin1(pair.b)});
            if (pair.bothWays) list.append({package, QString::fromLatin1(pair.b), QString::fromLatin1(pair.a)});
        }
        return list;
    }();
    return directions;
}

QStringList codesFor(const QString& identifier) {
    const QString language = languageSubtag(identifier);
    if (language.isEmpty() || language == QLatin1String("und")) return {};
    QStringList codes{language};
    if (language.size() == 2) {
        const QByteArray latin = language.toLatin1();
        const QString three = QString::fromLatin1(uloc_getISO3Language(latin.constData()));
        if (!three.isEmpty()) codes.append(three);
    } else if (const QString two = twoLetterCodes().value(language); !two.isEmpty()) {
        codes.append(two);
    }
    codes.append(aliases().value(language));
    codes.removeDuplicates();
    return codes;
}

QString identifierFor(const QString& code) {
    const QString two = twoLetterCodes().value(code);
    return two.isEmpty() ? code : two;
}

bool variantMatches(const QString& identifier, const QString& variant) {
    if (variant.isEmpty()) return false;
    const QStringList parts = identifier.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts.at(i).compare(variant, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace Platform::Linux::Apertium
