#pragma once
// Loads the client's font files into the application's font database and
// maps the lookup names of the type scale onto the families found:
// "Lufga" -> Plus Jakarta Sans (the open display face that stands in for it),
// "GeistMono" -> Geist Mono, "Urbanist" and "Fraunces" as they are. A family
// whose files are missing falls back to a system face of the same kind.
//
// Folders searched, in order: $QUORVANE_FONT_DIR; the folder scripts/fonts
// installs into, ${XDG_DATA_HOME:-~/.local/share}/quorvane/fonts; and
// <folder of the executable>/../share/quorvane/fonts.
#include "app_export.h"

#include <QtCore/QStringList>

namespace qv {

struct AppFontsReport {
    QStringList files;    // font files added
    QStringList families; // families they brought
};

// Safe to call more than once: files are added only the first time.
QV_APP_EXPORT AppFontsReport loadAppFonts();

QV_APP_EXPORT QStringList appFontDirs();

} // namespace qv
