#pragma once

#include <QString>

#include <optional>

class QWidget;

// The licences of the open-source parts the program links or runs, read
// from the ".txt" files of the resource folder "ThirdPartyLicenses" and
// shown in one window per run.
namespace Acknowledgements {

// The folder the licences ship in.
QString folder();

// The joined licence texts of a folder ("" for none, or for no folder):
// only names ending in ".txt" (lower case), sorted by name as plain
// strings (code points, case-sensitive, never the user's collation), each
// file read as UTF-8 (a file that cannot be read or is not valid UTF-8 is
// left out), joined by a line of sixteen horizontal bars between blank
// lines.
QString load(const std::optional<QString>& folder);

// Opens the window, or brings the one made earlier forward (its text is
// read once, when it is made; "acknowledgements_shown" is logged then).
void show();
// The window once made, else null.
QWidget* window();

// Tests: closes and forgets the window.
void resetForTesting();

} // namespace Acknowledgements
