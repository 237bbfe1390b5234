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
//
// Of the families scripts/fonts installs ("<family>-<subset>-<weight>-<style>"
// files) only the faces the interface draws are added: the Latin subset,
// upright, at the weights the views ask for. The font database keeps one face
// per family, weight and style, so a second subset file of the same face
// would add no glyphs; each file added costs start-up time. Other files in
// the folder are added as they are.
#include "app_export.h"

#include <QtCore/QStringList>

namespace qv {

struct AppFontsReport {
    QStringList files;    // font files added
    QStringList families; // families they brought
};

enum class AppFontSet {
    // The faces of the shell and its screens.
    Start,
    // Those and the faces only the player draws (episode codes), which can
    // wait until the first frame has been drawn.
    All,
};

// Safe to call more than once: each file is added only the first time. The
// report lists everything added so far. Waits for a beginAppFonts still at
// work; the lookup names are mapped here, on the calling thread (the
// application's), before it returns.
QV_APP_EXPORT AppFontsReport loadAppFonts(AppFontSet set = AppFontSet::All);

// Starts adding the files of `set` on a worker thread, unless files were
// added already; loadAppFonts finishes the work. For the start, which has
// other work to do meanwhile: no text may be laid out until loadAppFonts has
// returned.
QV_APP_EXPORT void beginAppFonts(AppFontSet set);

QV_APP_EXPORT QStringList appFontDirs();

} // namespace qv
