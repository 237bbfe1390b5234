// The Settings tab with all its cards, from creation to its first swapped
// frame, beside the floor of a column of plain rectangles of the same card
// heights shown the same way. Both run alternately N times in one process;
// the medians and their ratio are printed (target: at most 3).
//
// Run by hand:  xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_settings_tab_bench [runs]
#include "bench_support.h"

#include "app_fonts.h"
#include "app_theme.h"
#include "auth_service.h"
#include "qml_module.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>

namespace {

// Milliseconds from creating `qml` in a new window to that window's first
// swapped frame; the heights of the root's children when asked.
double settingsBenchFirstFrame(QQmlEngine &engine, const QByteArray &qml, QList<qreal> *heights = nullptr)
{
    QElapsedTimer t;
    t.start();
    qvbench::ShownQml shown =
        qvbench::showQml(engine, qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_settings_tab.qml")), 900, 1000);
    if (!shown.root)
        return -1;
    bool swapped = false;
    QObject::connect(shown.window.get(), &QQuickWindow::frameSwapped, shown.window.get(), [&] { swapped = true; });
    if (!qvbench::spinUntil([&] { return swapped; }, 10000))
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (heights) {
        qvbench::spinUntil([] { return false; }, 300);
        QQuickItem *tab = qvbench::findItem(shown.root, QStringLiteral("meSettingsTab"));
        for (QQuickItem *child : tab ? tab->childItems() : QList<QQuickItem *>())
            heights->append(child->height());
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    qvtest::TestService service;
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    QCoro::waitFor(qv::AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password")));
    if (!qv::AuthService::instance().signedIn()) {
        std::printf("could not sign in\n");
        return 1;
    }
    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    const QByteArray tabQml = R"(
        import QtQuick
        import Quorvane
        Rectangle {
            color: AppColors.background
            MeSettingsTab { width: parent.width - 40; x: 20 }
        })";
    QList<qreal> heights;
    settingsBenchFirstFrame(engine, tabQml, &heights); // warm-up, and the heights of the floor
    QByteArray floorQml = R"(
        import QtQuick
        import Quorvane
        Rectangle {
            color: AppColors.background
            Column {
                objectName: "meSettingsTab"
                width: parent.width - 40; x: 20)";
    for (const qreal h : heights)
        floorQml += "\n                Rectangle { width: parent.width; height: " + QByteArray::number(h)
                    + "; radius: 18; color: AppColors.surface; border.width: 1; border.color: AppColors.outline }";
    floorQml += "\n            }\n        }";
    settingsBenchFirstFrame(engine, floorQml);

    std::vector<double> tabMs, floorMs;
    for (int i = 0; i < runs; ++i) {
        tabMs.push_back(settingsBenchFirstFrame(engine, tabQml));
        floorMs.push_back(settingsBenchFirstFrame(engine, floorQml));
    }
    const double took = qvbench::median(tabMs), floor = qvbench::median(floorMs);
    std::printf("settings tab, %lld items, first swapped frame, %d runs each, medians\n", qlonglong(heights.size()), runs);
    std::printf("  %-40s %10.2f ms\n", "plain rectangles of the same heights", floor);
    std::printf("  %-40s %10.2f ms\n", "the Settings tab", took);
    std::printf("  %-40s %10.2f   (target at most 3)\n", "ratio tab / floor", floor > 0 ? took / floor : 0);
    return 0;
}
