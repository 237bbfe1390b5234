/*
 * Builds each log line and passes it to the installed sink, or to Qt's info output when none is
 * set.
 */
#include "log.h"

#include <QtCore/QDebug>

namespace qv {

namespace {
// A function-local static is ready even when another static's initialiser logs.
LogSink &sink()
{
    static LogSink s;
    return s;
}
} // namespace

void log(QStringView area, const QString &text)
{
    QString line;
    line.reserve(area.size() + text.size() + 3);
    line.append(QLatin1Char('[')).append(area).append(QLatin1String("] ")).append(text);
    if (const LogSink &s = sink()) {
        s(line);
        return;
    }
    qInfo().noquote() << line;
}

LogSink setLogSink(LogSink next)
{
    LogSink prev = std::move(sink());
    sink() = std::move(next);
    return prev;
}

} // namespace qv
