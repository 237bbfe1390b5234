/*
 * Keeps one process-wide reduced-motion flag, fed by an explicit choice and by the desktop's
 * animation setting, read through gsettings. The explicit choice wins in whichever order the two
 * arrive. Both pass through applyReducedMotion, which signals only when the flag changes.
 */
#include "app_motion.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtQml/QJSEngine>

namespace qv {

AppMotion::AppMotion(QObject *parent)
    : QObject(parent)
{
}

AppMotion *AppMotion::instance()
{
    static AppMotion *motion = new AppMotion();
    return motion;
}

AppMotion *AppMotion::create(QQmlEngine *, QJSEngine *)
{
    AppMotion *m = instance();
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

void AppMotion::setReducedMotion(bool reduced)
{
    // Set even when the value stays the same, so a pending desktop answer cannot override it.
    m_chosen = true;
    applyReducedMotion(reduced);
}

void AppMotion::applyReducedMotion(bool reduced)
{
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    Q_EMIT reducedMotionChanged();
}

std::optional<bool> AppMotion::reducedFromSetting(const QByteArray &printed)
{
    const QByteArray value = printed.trimmed();
    // The setting says animations are on, the flag that they are reduced, hence the inversion:
    // "true\n" gives false.
    if (value == "true")
        return false;
    if (value == "false")
        return true;
    return std::nullopt;
}

void AppMotion::followDesktopSetting()
{
    if (m_asked)
        return;
    // Set before the lookup, so a missing gsettings is not searched for again.
    m_asked = true;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    auto *process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            return;
        // A choice made meanwhile wins over the desktop's late answer.
        const std::optional<bool> reduced = reducedFromSetting(process->readAllStandardOutput());
        if (reduced && !m_chosen)
            applyReducedMotion(*reduced);
    });
    // A process that fails to start never emits finished, so it is freed here.
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    process->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                               QStringLiteral("enable-animations")});
}

} // namespace qv
