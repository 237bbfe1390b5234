// quorvane-test-service --port <n> --data <dir> --media <dir> [--state <dir>] [--update <file>]
//                        [--chatter <s>]
// Prints its origin as the first line on standard output and serves until
// SIGINT or SIGTERM.
#include "catalogue_routes.h"
#include "social_routes.h"
#include "download_routes.h"
#include "stream_fault_routes.h"
#include "title_set_routes.h"
#include "update_routes.h"
#include "test_service.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <csignal>
#include <cstdio>
#include <pthread.h>

// Sets up in a fixed order: signals, routes, options, then start, and only after that the origin
// line. Bad option values end with 2 before anything listens, a failed listen with 1, and a stop
// by signal with 0. The main thread never runs a Qt event loop, so timers or queued calls that
// belong to it would not fire.
int main(int argc, char **argv)
{
    // Block the stop signals before any thread starts, so that only sigwait()
    // below receives them. A shell may start us with SIGINT ignored (a
    // background job), and an ignored signal never reaches sigwait().
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit this mask from the thread that starts them, so blocking later would leave
    // some thread open to the signal, which would then kill the process without service.stop(). A
    // signal that comes during startup stays pending and is taken by sigwait().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-test-service"));

    // Made before the options because its own folders are the defaults of --data and --media.
    qvtest::TestService service;
    qvtest::installSampleCatalogueRoutes(service);
    qvtest::installTitleSetRoutes(service);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local HTTP service with sample data for Quorvane"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("n"), QStringLiteral("8787"));
    QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the sample data."),
                                  QStringLiteral("dir"), service.dataDir());
    QCommandLineOption mediaOption(QStringLiteral("media"), QStringLiteral("Folder of the media clips."),
                                   QStringLiteral("dir"), service.mediaDir());
    QCommandLineOption faultOption(QStringLiteral("fault"),
                                   QStringLiteral("Stream links misbehave: stall, cut, throttle, 403 or lapse."),
                                   QStringLiteral("kind"));
    QCommandLineOption stateOption(QStringLiteral("state"),
                                   QStringLiteral("Folder where sign-in sessions are kept between runs."),
                                   QStringLiteral("dir"));
    QCommandLineOption updateOption(QStringLiteral("update"),
                                    QStringLiteral("Offer this file as the update, behind a redirect."),
                                    QStringLiteral("file"));
    QCommandLineOption chatterOption(QStringLiteral("chatter"),
                                     QStringLiteral("A second member posts in the sample circle every s seconds."),
                                     QStringLiteral("s"));
    parser.addOptions({portOption, dataOption, mediaOption, faultOption, stateOption, updateOption, chatterOption});
    // Ends the process itself on --help or an unknown option.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The upper bound keeps the later cast to quint16 exact: 70000 would otherwise wrap to 4464.
    // Text that is not a number, or is negative, fails through ok; 0 passes and lets the system
    // choose the port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "quorvane-test-service: bad port \"%s\"\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    // Made absolute, so a relative folder is resolved once, against the directory the program was
    // started in.
    const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
    if (!QDir(dataDir).exists()) {
        std::fprintf(stderr, "quorvane-test-service: no data folder %s\n", qPrintable(dataDir));
        return 2;
    }
    service.setDataDir(dataDir);
    if (parser.isSet(faultOption) && !qvtest::applyStreamFaultOption(service, parser.value(faultOption))) {
        std::fprintf(stderr, "quorvane-test-service: unknown fault \"%s\"\n", qPrintable(parser.value(faultOption)));
        return 2;
    }
    service.setMediaDir(QDir(parser.value(mediaOption)).absolutePath());
    if (parser.isSet(stateOption)) {
        const QString stateDir = QDir(parser.value(stateOption)).absolutePath();
        // Makes missing parent folders too, and succeeds when the folder is already there.
        if (!QDir().mkpath(stateDir)) {
            std::fprintf(stderr, "quorvane-test-service: cannot make the state folder %s\n", qPrintable(stateDir));
            return 2;
        }
        service.setStateDir(stateDir);
    }
    if (parser.isSet(updateOption)) {
        const QString update = QDir(parser.value(updateOption)).absolutePath();
        if (!QFileInfo(update).isFile()) {
            std::fprintf(stderr, "quorvane-test-service: no update file %s\n", qPrintable(update));
            return 2;
        }
        qvtest::setOfferedUpdate(update);
    }
    // Stays 0 when the option is absent; an explicit 0 is refused below, so 0 can only mean that
    // no chatter was asked for.
    int chatter = 0;
    if (parser.isSet(chatterOption)) {
        chatter = parser.value(chatterOption).toInt(&ok);
        if (!ok || chatter <= 0) {
            std::fprintf(stderr, "quorvane-test-service: bad --chatter \"%s\" (seconds, at least 1)\n",
                         qPrintable(parser.value(chatterOption)));
            return 2;
        }
    }
    qvtest::setDownloadDefaultRate(service, 8 * 1000 * 1000); // downloads take a while, as over a real link
    // Must come before the origin is printed: a caller that reads the line may connect at once,
    // and with port 0 the real number is known only after listening.
    if (!service.start(quint16(port))) {
        std::fprintf(stderr, "quorvane-test-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    qvtest::startSocialChatter(service, chatter);
    std::printf("%s\n", qPrintable(service.origin()));
    // Standard output to a pipe is fully buffered, and the main thread blocks next; without the
    // flush a waiting parent would not see the origin.
    std::fflush(stdout);
    // Goes to standard error so that standard output holds just the origin.
    std::fprintf(stderr, "data: %s\nmedia: %s\n", qPrintable(service.dataDir()), qPrintable(service.mediaDir()));

    int signal = 0;
    // Sleeps until one of the two blocked signals is pending and takes it, so the shutdown runs as
    // ordinary code and not inside a signal handler.
    sigwait(&stopSignals, &signal);
    service.stop();
    return 0;
}
