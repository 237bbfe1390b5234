#include "app_fonts.h"

#include "app_typography.h"
#include "log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>

namespace qv {

QStringList appFontDirs()
{
    QStringList dirs;
    const QString env = qEnvironmentVariable("QUORVANE_FONT_DIR");
    if (!env.isEmpty())
        dirs << env;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << dataHome + QStringLiteral("/quorvane/fonts");
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvane/fonts");
    dirs.removeDuplicates();
    return dirs;
}

AppFontsReport loadAppFonts()
{
    static AppFontsReport report;
    static bool loaded = false;
    if (loaded)
        return report;
    loaded = true;

    const QStringList patterns = {QStringLiteral("*.woff2"), QStringLiteral("*.woff"),
                                  QStringLiteral("*.ttf"), QStringLiteral("*.otf")};
    for (const QString &path : appFontDirs()) {
        QDir dir(path);
        if (!dir.exists())
            continue;
        for (const QFileInfo &fi : dir.entryInfoList(patterns, QDir::Files, QDir::Name)) {
            const int id = QFontDatabase::addApplicationFont(fi.absoluteFilePath());
            if (id < 0) {
                log(u"theme", QStringLiteral("font file not readable: %1").arg(fi.fileName()));
                continue;
            }
            report.files << fi.absoluteFilePath();
            for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
                if (!report.families.contains(family))
                    report.families << family;
            }
        }
        if (!report.files.isEmpty())
            break; // the first folder that holds fonts wins
    }

    struct Mapping {
        QString lookup;
        QStringList candidates;
    };
    const QStringList sans = {QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
    const QStringList mono = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")};
    const QStringList serif = {QStringLiteral("DejaVu Serif"), QStringLiteral("Serif")};
    const Mapping mappings[] = {
        {AppTypography::kHeadFamily, QStringList{QStringLiteral("Plus Jakarta Sans")} + sans},
        {AppTypography::kBodyFamily, QStringList{QStringLiteral("Geist Mono")} + mono},
        {AppTypography::kProseFamily, sans},
        {QStringLiteral("Fraunces"), serif},
        {QStringLiteral("RobotoMono"), QStringList{QStringLiteral("Roboto Mono")} + mono},
        {QStringLiteral("JetBrainsMono"), QStringList{QStringLiteral("JetBrains Mono")} + mono},
    };
    const QStringList known = QFontDatabase::families();
    for (const Mapping &m : mappings) {
        if (known.contains(m.lookup))
            continue; // the family itself is installed under its own name
        QStringList subs;
        for (const QString &c : m.candidates) {
            if (known.contains(c) || c.endsWith(QStringLiteral("Serif")) || c == QStringLiteral("Monospace"))
                subs << c;
        }
        QFont::insertSubstitutions(m.lookup, subs);
    }
    if (report.files.isEmpty())
        log(u"theme", QStringLiteral("no font files found; using system faces (run scripts/fonts)"));
    return report;
}

} // namespace qv
