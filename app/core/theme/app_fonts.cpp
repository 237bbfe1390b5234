#include "app_fonts.h"

#include "app_typography.h"
#include "log.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFuture>
#include <QtCore/QMutex>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>

#include <initializer_list>
#include <optional>
#include <utility>

namespace qv {

namespace {

// A family as scripts/fonts names its files, and the weights the views draw it in.
struct AppFontFamilyFiles {
    QLatin1StringView stem;
    std::initializer_list<int> weights;
    AppFontSet set;
};

constexpr std::initializer_list<int> kAppFontTextWeights = {400, 500, 600, 700, 800};

const AppFontFamilyFiles kAppFontFamilies[] = {
    {QLatin1StringView("plus-jakarta-sans"), kAppFontTextWeights, AppFontSet::Start},
    {QLatin1StringView("geist-mono"), kAppFontTextWeights, AppFontSet::Start},
    {QLatin1StringView("urbanist"), kAppFontTextWeights, AppFontSet::Start},
    // The wordmark.
    {QLatin1StringView("fraunces"), {600}, AppFontSet::Start},
    // The player's episode browser and the floating player's episode code.
    {QLatin1StringView("roboto-mono"), {400, 600, 700}, AppFontSet::All},
    {QLatin1StringView("jetbrains-mono"), {600}, AppFontSet::All},
};

// Whether a file of the folder is added for the set: a file of a listed
// family only for the faces drawn, any other file at start.
bool appFontFileWanted(const QString &baseName, AppFontSet set)
{
    for (const AppFontFamilyFiles &family : kAppFontFamilies) {
        if (!baseName.startsWith(family.stem) || baseName.mid(family.stem.size(), 1) != u"-")
            continue;
        if (family.set == AppFontSet::All && set == AppFontSet::Start)
            return false;
        const QString face = baseName.mid(family.stem.size() + 1);
        for (int weight : family.weights) {
            if (face == QStringLiteral("latin-%1-normal").arg(weight))
                return true;
        }
        return false;
    }
    return true;
}

// The colour emoji face, when the system has it (Debian: fonts-noto-color-emoji).
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

void mapAppFontLookupNames()
{
    struct Mapping {
        QString lookup;
        QStringList candidates;
        // The first candidate is the app's own face (not a system fallback).
        bool ownFaceFirst;
    };
    const QStringList sans = {QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
    const QStringList mono = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")};
    const QStringList serif = {QStringLiteral("DejaVu Serif"), QStringLiteral("Serif")};
    const Mapping mappings[] = {
        {AppTypography::kHeadFamily, QStringList{QStringLiteral("Plus Jakarta Sans")} + sans, true},
        {AppTypography::kBodyFamily, QStringList{QStringLiteral("Geist Mono")} + mono, true},
        {AppTypography::kProseFamily, sans, false},
        {QStringLiteral("Fraunces"), serif, false},
        {QStringLiteral("RobotoMono"), QStringList{QStringLiteral("Roboto Mono")} + mono, true},
        {QStringLiteral("JetBrainsMono"), QStringList{QStringLiteral("JetBrains Mono")} + mono, true},
    };
    const QStringList known = QFontDatabase::families();
    // Emoji are drawn in colour when the colour face comes right after the
    // app's own face, before the system faces whose black-and-white emoji
    // would win. Only after a face that is present: ahead of a missing one it
    // would draw digits and spaces as emoji.
    const bool emoji = known.contains(kEmojiFamily);
    for (const Mapping &m : mappings) {
        QFont::removeSubstitutions(m.lookup);
        if (known.contains(m.lookup)) {
            // the family itself is installed under its own name
            if (emoji)
                QFont::insertSubstitution(m.lookup, kEmojiFamily);
            continue;
        }
        QStringList subs;
        for (const QString &c : m.candidates) {
            if (known.contains(c) || c.endsWith(QStringLiteral("Serif")) || c == QStringLiteral("Monospace"))
                subs << c;
        }
        if (emoji && m.ownFaceFirst && !subs.isEmpty() && subs.first() == m.candidates.first())
            subs.insert(1, kEmojiFamily);
        QFont::insertSubstitutions(m.lookup, subs);
    }
}

} // namespace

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

namespace {

// What has been added so far; the files may be added on a worker thread
// (beginAppFonts), the lookup names are mapped on the application's.
struct AppFontLoadState {
    QMutex mutex;
    AppFontsReport report;
    std::optional<AppFontSet> loaded;
    QString folder; // the first folder that holds fonts wins
    QStringList unreadable;
    bool mapped = false;
    bool reported = false;
    QFuture<void> pending;
};

AppFontLoadState &appFontLoadState()
{
    static AppFontLoadState state;
    return state;
}

// Adds the files of `set` not added yet. Thread-safe: the font database is,
// and the state is held under its mutex.
void addAppFontFiles(AppFontSet set)
{
    AppFontLoadState &s = appFontLoadState();
    QMutexLocker lock(&s.mutex);
    if (s.loaded && (*s.loaded == AppFontSet::All || set == AppFontSet::Start))
        return;
    const bool first = !s.loaded;
    s.loaded = set;
    s.mapped = false;

    const QStringList patterns = {QStringLiteral("*.woff2"), QStringLiteral("*.woff"),
                                  QStringLiteral("*.ttf"), QStringLiteral("*.otf")};
    const QStringList folders = first ? appFontDirs() : QStringList{s.folder};
    for (const QString &path : folders) {
        if (path.isEmpty())
            continue;
        QDir dir(path);
        if (!dir.exists())
            continue;
        const QFileInfoList entries = dir.entryInfoList(patterns, QDir::Files, QDir::Name);
        if (entries.isEmpty())
            continue;
        s.folder = path;
        for (const QFileInfo &fi : entries) {
            // Files of the start were added by the first call.
            if (!appFontFileWanted(fi.completeBaseName(), set)
                || (!first && appFontFileWanted(fi.completeBaseName(), AppFontSet::Start)))
                continue;
            const int id = QFontDatabase::addApplicationFont(fi.absoluteFilePath());
            if (id < 0) {
                s.unreadable << fi.fileName();
                continue;
            }
            s.report.files << fi.absoluteFilePath();
            for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
                if (!s.report.families.contains(family))
                    s.report.families << family;
            }
        }
        break;
    }
}

} // namespace

void beginAppFonts(AppFontSet set)
{
    AppFontLoadState &s = appFontLoadState();
    QMutexLocker lock(&s.mutex);
    if (s.loaded || s.pending.isValid())
        return;
    s.pending = QtConcurrent::run([set] { addAppFontFiles(set); });
}

AppFontsReport loadAppFonts(AppFontSet set)
{
    AppFontLoadState &s = appFontLoadState();
    QFuture<void> pending;
    {
        QMutexLocker lock(&s.mutex);
        pending = std::exchange(s.pending, QFuture<void>());
    }
    pending.waitForFinished();
    addAppFontFiles(set);

    QMutexLocker lock(&s.mutex);
    for (const QString &name : std::exchange(s.unreadable, {}))
        log(u"theme", QStringLiteral("font file not readable: %1").arg(name));
    if (!s.mapped) {
        s.mapped = true;
        mapAppFontLookupNames();
    }
    if (!s.reported) {
        s.reported = true;
        if (s.report.files.isEmpty())
            log(u"theme", QStringLiteral("no font files found; using system faces (run scripts/fonts)"));
    }
    return s.report;
}

} // namespace qv
