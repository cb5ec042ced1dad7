#pragma once

#include <QString>

// The settings window's pages.
namespace SettingsView {
// The interface-language setting as it was when first read in this run;
// the settings window compares a new choice against it.
QString uiLanguageAtLaunch();
} // namespace SettingsView
