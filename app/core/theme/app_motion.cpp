#include "app_motion.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtQml/QJSEngine>

namespace qv {

AppMotion::AppMotion(QObject *parent)
    : QObject(parent)
    , m_reduced(readDesktopSetting())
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
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    Q_EMIT reducedMotionChanged();
}

bool AppMotion::readDesktopSetting()
{
    const QByteArray env = qgetenv("QUORVANE_REDUCED_MOTION").trimmed().toLower();
    if (!env.isEmpty())
        return env == "1" || env == "true" || env == "yes";

    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return false;
    QProcess p;
    p.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                        QStringLiteral("enable-animations")});
    if (!p.waitForFinished(1500)) {
        p.kill();
        p.waitForFinished(200);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    return p.readAllStandardOutput().trimmed() == "false";
}

} // namespace qv
