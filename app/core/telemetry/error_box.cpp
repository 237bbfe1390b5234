/*
 * Collects faults as JSON envelopes, keeps them in a queue mirrored to a spool file, and uploads
 * them in batches. Qt messages, std::terminate, storage refusals and direct calls all end in
 * capture(), which appends a report, trims the queue, asks for a spool write and schedules an
 * upload. A timer leads to flushNow() and drain(), which removes reports after their upload
 * succeeded; a failure keeps them and sets a later earliest time. init() installs the hooks and
 * loads the reports of an earlier run. The queue belongs to the UI thread, while spool files are
 * normally written by a one-thread pool.
 */
#include "error_box.h"

#include "api_client.h"
#include "api_exception.h"
#include "app_storage.h"
#include "clock.h"
#include "log.h"
#include "scrub.h"
#include "site.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace qv {

namespace {

constexpr auto kSpoolName = "spool.json";
constexpr auto kInstallKey = "qv:errorbox:install:v1";

struct Report {
    QJsonObject envelope;
    // Size counted against kMaxWeight, worked out once by weigh().
    qint64 weight = 0;
    // Identifies the report while an upload is awaited, when its place in the list can change.
    quint64 seq = 0;
};

struct ErrorBoxState {
    bool enabled = false;
    QList<Report> pending;
    quint64 nextSeq = 0;

    // Empty until installId() has settled it.
    QString installId;

    ClockTimer *flushTimer = nullptr;
    // When the running timer will fire; scheduleFlush() compares it with the time it wants.
    std::optional<qint64> flushDue; // monotonic ms
    // True while a drain runs, so that no second one sends the same reports.
    bool sending = false;
    // Earliest time for the next timed upload, set after a failure or for leftovers and cleared by
    // a successful batch.
    std::optional<qint64> floor; // monotonic ms

    // Lets flushToDiskNow() find the folder without asking for it again.
    QString supportPath; // remembered at the first spool-folder look-up
    bool writeQueued = false;

    // Messages are passed on to this handler, and a reset puts it back.
    QtMessageHandler previousHandler = nullptr;
    bool handlerInstalled = false;
    std::terminate_handler previousTerminate = nullptr;
    bool terminateInstalled = false;

    ErrorBox::Uploader uploader;
    std::function<QString()> userId;
    std::function<QString()> supportDir;
    // The preferences store is left out only when both its read and write functions are set.
    ErrorBox::InstallIdStore installStore;
    QSet<QString> webViewFiled; // web-view fault kinds already reported

    // Every timer and posted step hangs off this object, so a reset cancels them.
    QObject *anchor = nullptr;
};

ErrorBoxState &errorBoxState()
{
    static ErrorBoxState s;
    return s;
}

QObject *anchor()
{
    ErrorBoxState &s = errorBoxState();
    // Made on demand, so a new one appears after a reset has deleted the old.
    if (!s.anchor)
        s.anchor = new QObject();
    return s.anchor;
}

bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString clip(const QString &text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    // The mark comes on top of the limit: 2500 characters clipped to 2000 give 2001.
    return text.left(n) + QChar(0x2026);
}

qint64 weigh(const QJsonObject &envelope)
{
    // Counted in UTF-16 units of the compact JSON, not in bytes.
    const qint64 length = QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)).size();
    const bool noInstallId = !envelope.value(QLatin1String("install_id")).isString();
    // One for the comma between events. A missing id is null, 4 characters, and drain() fills it
    // in later: a fresh id has 32 hex digits, 34 characters with its quotes, hence 30 more.
    return length + 1 + (noInstallId ? 30 : 0);
}

// Must not throw itself, since it is used while faults are being handled. ApiException is tried
// before std::exception so that its own toString() gives the text.
QString textOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
        return QStringLiteral("unknown error");
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// ---- spool ----

std::optional<QString> spoolDir(bool create)
{
    ErrorBoxState &s = errorBoxState();
    QString support;
    try {
        // A provider that was set takes the place of the standard folder.
        support = s.supportDir ? s.supportDir() : AppStorage::support().value_or(QString());
    } catch (const std::exception &e) {
        log(u"errorbox", QStringLiteral("no spool directory: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (support.isEmpty())
        return std::nullopt;
    // Remembered even when the error_box folder is not there yet, because flushToDiskNow() can
    // create it.
    s.supportPath = support;
    const QString dir = support + QLatin1String("/error_box");
    if (QFileInfo(dir).isDir())
        return dir;
    // loadSpool() asks without creating: no folder simply means no leftovers.
    if (!create)
        return std::nullopt;
    return AppStorage::ensureSync(dir);
}

// The shape, an object with an "events" array, is the one loadSpool() reads back. Weights and
// sequence numbers are left out and worked out anew on loading.
QByteArray spoolContent()
{
    QJsonArray events;
    for (const Report &r : errorBoxState().pending)
        events.append(r.envelope);
    return QJsonDocument(QJsonObject{{QStringLiteral("events"), events}}).toJson(QJsonDocument::Compact);
}

// Writes `content` to "<dir>/spool.json<suffix>", forces it to disk and moves
// it over "spool.json": a crash at any point leaves the old or the new spool,
// never a half-written one.
void replaceSpool(const QString &dir, const QByteArray &content, const char *suffix)
{
    const QString target = dir + QLatin1Char('/') + QLatin1String(kSpoolName);
    const QString temp = target + QLatin1String(suffix);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot open " + temp + ": " + file.errorString()).toStdString());
    // Reports are for this user's eyes only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                        | QFileDevice::WriteUser);
    // A short write counts as a failure too. The reason is fetched before close(), which can clear
    // it.
    if (file.write(content) != content.size() || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        QFile::remove(temp);
        throw std::runtime_error(("cannot write " + temp + ": " + why).toStdString());
    }
    ::fsync(file.handle());
    file.close();
    // The plain system call is used because QFile::rename does not replace an existing file.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        throw std::runtime_error(("cannot rename " + temp).toStdString());
    }
}

void removeSpool(const QString &dir)
{
    const QString target = dir + QLatin1Char('/') + QLatin1String(kSpoolName);
    // A spool that is already gone is a success.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw std::runtime_error(("cannot delete " + target).toStdString());
}

// Spool files are written by one worker, in the order they were asked for,
// so that no report waits on the disk on the UI thread.
QThreadPool &spoolWriter()
{
    // Not deleted at exit: the destructor of a static pool would wait for its jobs while other
    // static objects are being taken down.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Called on the worker just before a spool write, and copied when that write is queued.
std::function<void()> &spoolWriteHook()
{
    static std::function<void()> hook;
    return hook;
}

// Queues a spool write of the queue as it is now.
void writeSpool()
{
    ErrorBoxState &s = errorBoxState();
    if (!s.enabled)
        return;
    const auto dir = spoolDir(true);
    if (!dir)
        return;
    // An empty queue is stored as no file at all, so sent reports are not loaded again at the next
    // start.
    const bool empty = s.pending.isEmpty();
    const QByteArray content = empty ? QByteArray() : spoolContent();
    const std::function<void()> hook = spoolWriteHook();
    // The job gets copies made on the UI thread, so the worker does not touch the queue, which can
    // change meanwhile.
    spoolWriter().start([folder = *dir, content, empty, hook] {
        QString why;
        try {
            if (hook)
                hook();
            if (empty)
                removeSpool(folder);
            else
                replaceSpool(folder, content, ".tmp");
        } catch (const std::exception &e) {
            // An exception must not leave the job, as it would end the process; its text is
            // carried out and logged from the UI thread.
            why = QString::fromUtf8(e.what());
        }
        if (!why.isEmpty() && QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [why] { log(u"errorbox", QStringLiteral("spool not written: ") + why); }, Qt::QueuedConnection);
        }
    });
}

// Spool writes are asked for from the event loop on the UI thread; a write
// that is already asked for takes the queue of the moment it runs.
void persist()
{
    // Many requests in one turn of the event loop become one write: ten captures in a row set the
    // flag once and write the queue with all ten.
    ErrorBoxState &s = errorBoxState();
    if (s.writeQueued)
        return;
    s.writeQueued = true;
    QMetaObject::invokeMethod(
        anchor(),
        [] {
            // Cleared before the write, so that a report captured during it asks for another.
            errorBoxState().writeQueued = false;
            try {
                writeSpool();
            } catch (const std::exception &e) {
                log(u"errorbox", QStringLiteral("spool not written: ") + QString::fromUtf8(e.what()));
            }
        },
        Qt::QueuedConnection);
}

// ---- queue ----

void cap()
{
    // Trims from the oldest end, first by number, then by weight.
    QList<Report> &pending = errorBoxState().pending;
    while (pending.size() > ErrorBox::kMaxReports)
        pending.removeFirst();
    qint64 sum = 0;
    for (qsizetype i = pending.size() - 1; i >= 0; --i) {
        sum += pending.at(i).weight;
        // Adds up from the newest and drops the report that goes over the limit with all older
        // ones. With a limit of 100 and weights 10, 40, 50, 30, oldest first, the sums are 30, 80,
        // 120: the 40 and the 10 go, though the 10 alone would fit. The newest stays even when it
        // is over the limit by itself.
        if (sum > ErrorBox::kMaxWeight && i != pending.size() - 1) {
            pending.remove(0, i + 1);
            break;
        }
    }
}

// Declared ahead because the timer calls it, and its drain in turn schedules the timer.
void flushNow();

void scheduleFlush()
{
    ErrorBoxState &s = errorBoxState();
    if (!s.enabled || s.pending.isEmpty())
        return;
    const qint64 now = Clock::instance().monotonicMs();
    // A full batch is wanted at once, a smaller one after a delay in which more can gather. The
    // floor, when later, overrides both.
    qint64 wanted = s.pending.size() < ErrorBox::kBatch ? now + ErrorBox::kFlushDelayMs : now;
    if (s.floor && *s.floor > wanted)
        wanted = *s.floor;
    if (s.flushDue && s.flushTimer && s.flushTimer->isActive()) {
        // A running timer is kept when it fires early enough and not before the floor, so a stream
        // of reports does not keep pushing the upload back. One set before the floor was raised is
        // restarted for the later time.
        const bool notLater = *s.flushDue <= wanted;
        const bool respectsFloor = !s.floor || *s.flushDue >= *s.floor;
        if (notLater && respectsFloor)
            return;
    }
    if (!s.flushTimer) {
        s.flushTimer = new ClockTimer(anchor());
        s.flushTimer->setSingleShot(true);
        QObject::connect(s.flushTimer, &ClockTimer::timeout, anchor(), [] {
            // Cleared first, since the timer has fired and its time no longer stands for a planned
            // upload.
            errorBoxState().flushDue.reset();
            flushNow();
        });
    }
    s.flushDue = wanted;
    s.flushTimer->start(std::max<qint64>(0, wanted - now));
}

void raiseFloor(qint64 ms)
{
    ErrorBoxState &s = errorBoxState();
    const qint64 at = Clock::instance().monotonicMs() + ms;
    // The floor only moves later here: with one 60 seconds ahead, a call for 10 seconds changes
    // nothing.
    if (!s.floor || *s.floor < at)
        s.floor = at;
}

void backOff()
{
    // Raised before scheduling, which reads the floor to choose the time.
    raiseFloor(ErrorBox::kBackOffMs);
    scheduleFlush();
}

// The common end of all report paths, to be called on the UI thread. Does nothing before init().
// Whatever fails inside is swallowed, because a fault in reporting must not add one to the code
// that reports.
void capture(const QString &errorText, const QString &stack, int severity, const QString &context)
{
    ErrorBoxState &s = errorBoxState();
    if (!s.enabled)
        return;
    try {
        // Uncaught errors can carry stream links and tokens: scrub before
        // anything is stored or sent.
        const QString text = scrubSecrets(errorText);
        const QString message = context.isEmpty() ? text : context + QLatin1String(": ") + text;
        QString userId;
        if (s.userId)
            userId = s.userId();
        // Absent values are stored as null, not as empty texts. The install id can still be
        // missing here; drain() writes it in before sending.
        QJsonObject envelope{
            {QStringLiteral("install_id"), s.installId.isEmpty() ? QJsonValue() : QJsonValue(s.installId)},
            {QStringLiteral("user_id"), userId.isEmpty() ? QJsonValue() : QJsonValue(userId)},
            {QStringLiteral("surface"), ErrorBox::surface()},
            {QStringLiteral("platform"), ErrorBox::surface()},
            {QStringLiteral("os"), QSysInfo::prettyProductName()},
            {QStringLiteral("app_version"), ErrorBox::versionNameOf(ErrorBox::appVersionText())},
            {QStringLiteral("build"), ErrorBox::buildNumberOf(ErrorBox::appVersionText())},
            {QStringLiteral("severity"), severity},
            {QStringLiteral("message"), clip(message, 2000)},
            {QStringLiteral("stack"), stack.isEmpty() ? QJsonValue() : QJsonValue(clip(scrubSecrets(stack), 8000))},
            {QStringLiteral("at"), Clock::instance().now().toUTC().toString(Qt::ISODateWithMs)},
        };
        s.pending.append(Report{envelope, weigh(envelope), ++s.nextSeq});
        // Trimmed before the write and the schedule are asked for, so both work on the queue that
        // is kept.
        cap();
        persist();
        scheduleFlush();
    } catch (...) {
    }
}

// ---- upload ----

QCoro::Task<> uploadBatch(QJsonObject body, QString installHeader)
{
    ApiHeaders headers;
    if (!installHeader.isEmpty())
        headers.append({QByteArrayLiteral("X-QV-Install"), installHeader.toUtf8()});
    co_await ApiClient::instance().postJsonQuiet(QStringLiteral("/api/errors/ingest"), body, headers);
}

QCoro::Task<> drain()
{
    ErrorBoxState &s = errorBoxState();
    const QString id = co_await ErrorBox::installId();
    // Tested again for each batch, because the queue can grow or shrink during the upload, and a
    // reset meanwhile clears enabled and ends the loop.
    while (s.enabled && !s.pending.isEmpty()) {
        const qsizetype n = std::min<qsizetype>(ErrorBox::kBatch, s.pending.size());
        QJsonArray events;
        QList<quint64> sent;
        for (qsizetype i = 0; i < n; ++i) {
            Report &r = s.pending[i];
            // Changes the queued envelope itself, so a spool written after a failed upload already
            // carries the id.
            r.envelope.insert(QStringLiteral("install_id"), id);
            events.append(r.envelope);
            sent.append(r.seq);
        }
        const QJsonObject body{
            {QStringLiteral("sent_at"), Clock::instance().now().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("events"), events},
        };
        const QJsonValue first = events.first().toObject().value(QLatin1String("install_id"));
        try {
            const QString header = first.isString() ? first.toString() : QString();
            if (s.uploader)
                co_await s.uploader(body, header);
            else
                co_await uploadBatch(body, header);
        } catch (const std::exception &e) {
            log(u"errorbox", QStringLiteral("batch held back: ") + QString::fromUtf8(e.what()));
            // The reports are still in the queue, so the same ones are tried again after the wait.
            backOff();
            co_return;
        }
        // Matched by sequence number, since positions can have moved: if 4, 5 and 6 were sent and
        // cap() dropped 4 meanwhile, 5 and 6 are removed and later reports stay.
        s.pending.removeIf([&sent](const Report &r) { return sent.contains(r.seq); });
        // The upload got through, so an earlier back-off no longer holds.
        s.floor.reset();
        persist();
    }
}

// Nobody awaits this task, so every exception ends here and the sending flag is cleared on each
// way out.
QCoro::Task<> runDrain()
{
    ErrorBoxState &s = errorBoxState();
    try {
        co_await drain();
    } catch (...) {
        log(u"errorbox", QStringLiteral("send failed: ") + textOf(std::current_exception()));
        backOff();
    }
    s.sending = false;
    // Covers reports that arrived during the upload: a timer that fired meanwhile found sending
    // set and did nothing.
    if (!s.pending.isEmpty())
        scheduleFlush();
}

void flushNow()
{
    ErrorBoxState &s = errorBoxState();
    if (s.flushTimer)
        s.flushTimer->stop();
    s.flushDue.reset();
    if (!s.enabled || s.sending || s.pending.isEmpty())
        return;
    // Set before the call, because the coroutine starts running at once, up to its first
    // suspension.
    s.sending = true;
    // The returned task is dropped on purpose; a QCoro task runs on without it.
    runDrain();
}

// ---- loading ----

int severityFrom(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Numbers are kept as they are apart from the fraction: 2.7 becomes 2.
        const double d = value.toDouble();
        return int(d); // truncates towards zero
    }
    QString name;
    if (value.isString())
        name = value.toString();
    else if (value.isBool())
        name = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (!value.isNull() && !value.isUndefined())
        name = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{value.toVariant()}).toJson(QJsonDocument::Compact));
    // Names are compared without case or outer blanks: " Fatal " gives Fatal. Other text, and a
    // missing or null value, gives Error.
    name = name.trimmed().toLower();
    if (name == QLatin1String("fatal"))
        return ErrorBox::Fatal;
    if (name == QLatin1String("warning"))
        return ErrorBox::Warning;
    return ErrorBox::Error;
}

void loadSpool()
{
    ErrorBoxState &s = errorBoxState();
    try {
        const auto dir = spoolDir(false);
        if (!dir)
            return;
        // Half-written replacements a killed process left: the spool itself
        // is whole (they only ever take its place by a rename).
        for (const char *suffix : {".tmp", ".now"})
            QFile::remove(*dir + QLatin1Char('/') + QLatin1String(kSpoolName) + QLatin1String(suffix));
        QFile file(*dir + QLatin1Char('/') + QLatin1String(kSpoolName));
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw std::runtime_error(parseError.errorString().toStdString());
        const QJsonValue events = doc.object().value(QLatin1String("events"));
        // Valid JSON of another shape is ignored without a log entry.
        if (!doc.isObject() || !events.isArray())
            return;
        QList<Report> loaded;
        for (const QJsonValue &v : events.toArray()) {
            // One entry that is not an object does not cost the rest.
            if (!v.isObject())
                continue;
            QJsonObject envelope = v.toObject();
            envelope.insert(QStringLiteral("severity"), severityFrom(envelope.value(QLatin1String("severity"))));
            loaded.append(Report{envelope, weigh(envelope), 0});
        }
        // Numbered from the same counter as new reports, so that no two in the queue share a
        // number; the 0 above only holds the place.
        for (Report &r : loaded)
            r.seq = ++s.nextSeq;
        // Leftovers are older, so they go in front, where they are sent first and also trimmed
        // first.
        s.pending = loaded + s.pending;
        cap();
        if (!s.pending.isEmpty()) {
            // Holds uploads back for a while after the start. The floor is shared, so reports
            // captured in that time wait with the leftovers.
            raiseFloor(ErrorBox::kLeftoverDelayMs);
            scheduleFlush();
        }
    } catch (const std::exception &e) {
        log(u"errorbox", QStringLiteral("spool not readable: ") + QString::fromUtf8(e.what()));
    }
}

// ---- hooks ----

bool isQmlWarning(const QMessageLogContext &context)
{
    // Qt can leave these pointers null, so they are replaced by an empty text.
    const QLatin1String category(context.category ? context.category : "");
    const QLatin1String file(context.file ? context.file : "");
    return category == QLatin1String("qml") || category == QLatin1String("js") || category.startsWith(QLatin1String("qt.qml"))
        || file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js"));
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Reporting can itself cause a Qt message. Such an inner message skips the report and only
    // goes on to the output below, which stops endless recursion; each thread has its own flag.
    static thread_local bool inside = false;
    ErrorBoxState &s = errorBoxState();
    // Critical and fatal messages count whatever their source, warnings only when they come from
    // QML or JavaScript.
    const bool wanted = type == QtCriticalMsg || type == QtFatalMsg || (type == QtWarningMsg && isQmlWarning(context));
    if (wanted && !inside && s.enabled) {
        inside = true;
        QString where;
        if (context.file && *context.file)
            where = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line);
        else if (context.category && qstrcmp(context.category, "default") != 0)
            where = QString::fromUtf8(context.category);
        const int severity = type == QtFatalMsg ? ErrorBox::Fatal : ErrorBox::Error;
        if (onUiThread()) {
            capture(message, QString(), severity, where);
            if (type == QtFatalMsg)
                ErrorBox::flushToDiskNow(); // the process ends right after this message
        } else if (type != QtFatalMsg && QCoreApplication::instance()) {
            // The queue belongs to the UI thread, so the report is posted there. A fatal message
            // of another thread is not posted, as the process ends before the event loop could
            // deliver it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [message, severity, where] { capture(message, QString(), severity, where); },
                Qt::QueuedConnection);
        }
        inside = false;
    }
    // Runs whether or not a report was made, so normal logging goes on unchanged.
    if (s.previousHandler) {
        s.previousHandler(type, context, message);
    } else {
        const QString line = qFormatLogMessage(type, context, message);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

[[noreturn]] void onTerminate()
{
    // A second entry, caused by the reporting itself, goes straight to the previous handler.
    static bool inside = false;
    ErrorBoxState &s = errorBoxState();
    if (!inside && onUiThread()) {
        inside = true;
        const std::exception_ptr error = std::current_exception();
        capture(error ? textOf(error) : QStringLiteral("terminate called without an active exception"), QString(),
                ErrorBox::Fatal, QString());
        ErrorBox::flushToDiskNow();
    }
    if (s.previousTerminate)
        s.previousTerminate();
    // Reached without a previous handler or when that one returns; a terminate handler must not
    // return.
    std::abort();
}

// 16 random bytes from the system generator, written as 32 hex digits.
QString freshInstallId()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// ---- public ----

QString ErrorBox::surface() { return site::surface(); }

QString ErrorBox::appVersionText() { return QString::fromLatin1(site::kAppVersion); }

// Cuts at the last plus: "1.4.2+57" gives "1.4.2", and a text without one is returned whole.
QString ErrorBox::versionNameOf(const QString &versionText)
{
    const qsizetype plus = versionText.lastIndexOf(QLatin1Char('+'));
    return plus < 0 ? versionText : versionText.left(plus);
}

// The number after the last plus: "1.4.2+57" gives 57; no plus or no valid number gives 0.
int ErrorBox::buildNumberOf(const QString &versionText)
{
    const qsizetype plus = versionText.lastIndexOf(QLatin1Char('+'));
    if (plus < 0)
        return 0;
    bool ok = false;
    const int build = versionText.mid(plus + 1).toInt(&ok, 10);
    return ok ? build : 0;
}

void ErrorBox::init()
{
    ErrorBoxState &s = errorBoxState();
    // A second run would store messageHandler as its own previous handler, and the next message
    // would call itself without end.
    if (s.enabled)
        return;
    s.enabled = true;
    s.previousHandler = qInstallMessageHandler(messageHandler);
    s.handlerInstalled = true;
    s.previousTerminate = std::set_terminate(onTerminate);
    s.terminateInstalled = true;
    // Installed before installId(), which can open the preferences, so that a refusal there is
    // reported too.
    AppStorage::setRefusalReporter([](const QString &text, const QString &context) { record(text, context); });
    installId(); // resolves in the background
    // The spool is small (at most about 256 KiB): it is read at once, so that
    // leftovers go ahead of anything captured afterwards.
    loadSpool();
}

void ErrorBox::record(const QString &error, const QString &context, int severity)
{
    capture(error, QString(), severity, context);
}

void ErrorBox::record(const std::exception &error, const QString &context, int severity)
{
    capture(QString::fromUtf8(error.what()), QString(), severity, context);
}

// True means the error was dropped as a refusal, false that it was captured as Fatal. A 404 is
// dropped; a 401, a 500 and an ApiException without a status are captured.
bool ErrorBox::reportUncaught(std::exception_ptr error)
{
    // A refusal of the service (a 4xx other than 401) is an expected answer,
    // not a fault of the client.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status && *e.status >= 400 && *e.status <= 499 && *e.status != 401) {
            log(u"errorbox", QStringLiteral("dropped a client refusal: ") + e.toString());
            return true;
        }
    } catch (...) {
    }
    capture(textOf(error), QString(), Fatal, QString());
    return false;
}

// Ends the exception here, so the returned task finishes normally and can be started without being
// awaited.
QCoro::Task<> ErrorBox::guard(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

void ErrorBox::recordWebViewFault(const QString &kind, const QString &error, int severity)
{
    ErrorBoxState &s = errorBoxState();
    // One report for each kind until a reset; repeats only reach the log, so a fault that keeps
    // coming back does not fill the queue.
    if (s.webViewFiled.contains(kind)) {
        log(u"errorbox", QStringLiteral("dropped a repeat WebView2 %1 fault: %2").arg(kind, scrubSecrets(error)));
        return;
    }
    s.webViewFiled.insert(kind);
    capture(error, QString(), severity, QStringLiteral("WebView2 (%1)").arg(kind));
}

// Writes on the calling thread, for moments when the process is about to end and neither the event
// loop nor the worker can be counted on.
void ErrorBox::flushToDiskNow()
{
    // Writes the worker has in hand land first; this one then has the last word.
    spoolWriter().waitForDone();
    ErrorBoxState &s = errorBoxState();
    // Without a remembered folder there has been no successful look-up, and none is started here.
    if (!s.enabled || s.supportPath.isEmpty())
        return;
    try {
        const QString dir = s.supportPath + QLatin1String("/error_box");
        if (s.pending.isEmpty()) {
            removeSpool(dir);
            return;
        }
        if (!AppStorage::ensureSync(dir))
            throw std::runtime_error(("cannot create " + dir).toStdString());
        // Uses another suffix than the worker's ".tmp", so the two do not share a temporary file.
        replaceSpool(dir, spoolContent(), ".now");
    } catch (const std::exception &e) {
        log(u"errorbox", QStringLiteral("spool not written now: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QString> ErrorBox::installId()
{
    ErrorBoxState &s = errorBoxState();
    if (!s.installId.isEmpty())
        co_return s.installId;
    // All of this runs synchronously on the UI thread, so the first caller
    // resolves the id and later callers find it.
    const QString fresh = freshInstallId();
    // The fresh id stands when reading or storing fails, so reports still carry one.
    QString id = fresh;
    try {
        std::optional<Prefs> prefs;
        if (!s.installStore.read || !s.installStore.write) {
            prefs = AppStorage::prefs();
            if (!prefs)
                throw std::runtime_error("preferences store unavailable");
        }
        const QString stored = s.installStore.read ? s.installStore.read()
                                                   : prefs->string(QLatin1String(kInstallKey)).value_or(QString());
        if (stored.isEmpty()) {
            if (s.installStore.write) {
                s.installStore.write(fresh);
            } else {
                prefs->setValue(QLatin1String(kInstallKey), fresh);
                // setValue() alone can leave the change in memory; sync() tells whether it reached
                // the file.
                if (!prefs->sync())
                    throw std::runtime_error("preferences not writable");
            }
        } else {
            id = stored;
        }
    } catch (const std::exception &e) {
        log(u"errorbox", QStringLiteral("install id not persisted: ") + QString::fromUtf8(e.what()));
    }
    // Kept even when it could not be stored, so the reports of this run share one id.
    s.installId = id;
    co_return id;
}

// An empty function brings back the upload through ApiClient.
void ErrorBox::setUploader(Uploader uploader) { errorBoxState().uploader = std::move(uploader); }

void ErrorBox::setUserIdProvider(std::function<QString()> provider) { errorBoxState().userId = std::move(provider); }

void ErrorBox::setSupportDirProvider(std::function<QString()> provider) { errorBoxState().supportDir = std::move(provider); }

void ErrorBox::setInstallIdStore(InstallIdStore store) { errorBoxState().installStore = std::move(store); }

QList<QJsonObject> ErrorBox::pendingEnvelopes()
{
    QList<QJsonObject> out;
    for (const Report &r : errorBoxState().pending)
        out.append(r.envelope);
    return out;
}

// Tells of a running timer only; an upload in progress does not count.
bool ErrorBox::isFlushScheduled()
{
    const ErrorBoxState &s = errorBoxState();
    return s.flushTimer && s.flushTimer->isActive();
}

void ErrorBox::waitForSpoolWrites()
{
    // Covers writes already handed to the worker. One that persist() has only posted to the event
    // loop is not waited for.
    spoolWriter().waitForDone();
}

void ErrorBox::setSpoolWriteHook(std::function<void()> hook)
{
    spoolWriteHook() = std::move(hook);
}

void ErrorBox::resetForTest()
{
    // Waits first, so that no write of the old state lands after the reset.
    spoolWriter().waitForDone();
    spoolWriteHook() = nullptr;
    ErrorBoxState &s = errorBoxState();
    if (s.handlerInstalled)
        qInstallMessageHandler(s.previousHandler);
    if (s.enabled)
        AppStorage::setRefusalReporter({});
    if (s.terminateInstalled)
        std::set_terminate(s.previousTerminate);
    // Takes the flush timer, its child, and the posted spool write with it. Must come before the
    // state is replaced, which would lose the pointer.
    delete s.anchor;
    s = ErrorBoxState{};
}

} // namespace qv
