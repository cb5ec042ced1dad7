#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the installed Apertium language data offers: its modes (one per
// translation direction, each a pipeline of programs), the directions
// Debian packages, and how Apertium's language codes meet BCP-47
// identifiers.
namespace Platform::Linux::Apertium {

// One installed direction, read from "<name>.mode": "eng-spa" translates
// English into Spanish; "spa-eng_US" into its US variant.
struct Mode {
    QString name;
    QString path;
    QString source;        // Apertium code ("eng", "es")
    QString sourceVariant; // after "_" ("" when none)
    QString target;
    QString targetVariant;
};

// Parses a mode name; nothing when it is not a plain translation
// direction (analysers, taggers and debug modes have other names).
std::optional<Mode> parseModeName(const QString& name);

// The programs of a mode file, each with its arguments, ready to run
// without a shell: every stage switched to null-flush mode ("-z"), the
// generator told not to mark unknown words, the tagger's extra option
// dropped. Nothing when the file holds anything but programs, quoted or
// plain arguments and pipes (no redirections, variables or subshells).
std::optional<QList<QStringList>> parsePipeline(const QString& modeText);

// The translation modes in the folders, sorted by name; a name found in
// two folders counts once (the first folder wins).
QList<Mode> installedModes(const QStringList& folders);

// The folders Apertium installs modes into ($APERTIUM_DATADIR/modes first
// when set); only $ZL_TEST_APERTIUM_MODES when a test sets it.
QStringList defaultModeFolders();

// A direction Debian ships language data for.
struct PackagedDirection {
    QString package;
    QString source; // Apertium code
    QString target;
};
const QList<PackagedDirection>& debianDirections();

// The Apertium codes a BCP-47 identifier may be written as ("en-GB" gives
// "en" and "eng"; "nb" gives "nb", "nob" and "nor").
QStringList codesFor(const QString& identifier);
// The BCP-47 identifier for an Apertium code ("eng" gives "en").
QString identifierFor(const QString& code);
// Whether the identifier's region or script names the variant ("en-US"
// and "US").
bool variantMatches(const QString& identifier, const QString& variant);

} // namespace Platform::Linux::Apertium
