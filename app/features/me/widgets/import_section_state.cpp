/*
 * Drives the import card through four asynchronous flows: finding the latest job, attaching
 * exports, starting a job and polling it. The invokable methods launch coroutines through
 * ErrorBox::guard, and state reaches the view through the single changed signal, so a step that
 * alters a member has to emit it. Each coroutine holds a QPointer to this object and tests it
 * after waiting, before it touches members again. Files feed canStart, startNow turns them into
 * m_job, and a running job starts the timer whose ticks lead through pollNow to takeJob. A job
 * that completes reloads InteractionsStore.
 */
#include "import_section_state.h"

#include "api_exception.h"
#include "app_snack_bar.h"
#include "clock.h"
#include "error_box.h"
#include "file_pick.h"
#include "interactions_store.h"
#include "url_opener.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <exception>

namespace qv {

namespace {

QString importRunKindName(StepRun::Kind kind)
{
    switch (kind) {
    case StepRun::bold:
        return QStringLiteral("bold");
    case StepRun::link:
        return QStringLiteral("link");
    case StepRun::plain:
        break;
    }
    return QStringLiteral("plain");
}

// The words of one step, each with its run's kind and whether a space follows it.
QVariantList importStepWords(const QString &step)
{
    // Groups 1 and 2 take a word with the space after it; group 3 can match only where a run
    // begins with space, because group 2 has already swallowed every later gap. The runs "Go to ",
    // "Settings" and ", then" give "Go" and "to" with gaps, "Settings" without one, "," with a gap
    // and "then" without one.
    static const QRegularExpression word(QStringLiteral("(\\S+)(\\s*)|(\\s+)"));
    QVariantList out;
    for (const StepRun &run : stepRuns(step)) {
        auto it = word.globalMatch(run.text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // capturedStart is -1 for a group that took no part in the match, so this is true only
            // for leading space.
            if (m.capturedStart(3) >= 0) {
                // Space that opens a run belongs to the word before it.
                if (!out.isEmpty()) {
                    // toMap returns a copy, so the map is taken out, changed and put back; editing
                    // the copy alone would leave the list as it was.
                    QVariantMap last = out.takeLast().toMap();
                    last.insert(QStringLiteral("gap"), true);
                    out.append(last);
                }
                continue;
            }
            out.append(QVariantMap{{QStringLiteral("text"), m.captured(1)},
                                   {QStringLiteral("kind"), importRunKindName(run.kind)},
                                   {QStringLiteral("url"), run.url},
                                   {QStringLiteral("gap"), !m.captured(2).isEmpty()}});
        }
    }
    return out;
}

// Rethrows the stored exception to sort it by type. The flag is false only for an ApiException
// that carries a status, meaning the service did answer; every other failure leaves it true, which
// makes startNow look for a job that may exist anyway. The pointer must not be null.
QString importFailureText(const std::exception_ptr &error, bool *withoutStatus)
{
    *withoutStatus = true;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        *withoutStatus = !e.status.has_value();
        return e.message;
    } catch (const ApiError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

} // namespace

ImportSectionState::ImportSectionState(QObject *parent) : QObject(parent) {}

ImportSectionState::~ImportSectionState() = default;

QVariantList ImportSectionState::sources() const
{
    QVariantList out;
    for (const ImportSourceConfig &c : importSources())
        out.append(QVariantMap{{QStringLiteral("name"), importSourceName(c.source)},
                               {QStringLiteral("label"), c.label},
                               {QStringLiteral("colour"), c.colour}});
    return out;
}

QVariantList ImportSectionState::steps() const
{
    QVariantList out;
    // The QVariant wrapper keeps a step's words together as one element. Appending the bare list
    // would pick QList's joining overload and run the words of all steps into one flat list.
    for (const QString &step : importConfig(m_source).steps)
        out.append(QVariant(importStepWords(step)));
    return out;
}

QVariantList ImportSectionState::optionRows() const
{
    const ImportSourceConfig &c = importConfig(m_source);
    const auto row = [](const char *key, const QString &title, const QString &note, bool on) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("note"), note},
                           {QStringLiteral("on"), on}};
    };
    QVariantList out{row("watched", QStringLiteral("Watched"), c.watchedNote, m_options.watched),
                     row("watchlist", QStringLiteral("Watchlist"),
                         QStringLiteral("Preserves the date titles were added where available."), m_options.watchlist),
                     row("ratings", QStringLiteral("Ratings"), c.ratingsNote, m_options.ratings)};
    // These two rows exist only for sources that carry a note for them. The keys given here are
    // the ones toggleOption compares against, so both places have to change together.
    if (c.likesNote)
        out.append(row("liked", QStringLiteral("Likes"), *c.likesNote, m_options.liked));
    if (c.reviewsNote)
        out.append(row("reviews", QStringLiteral("Review text (optional)"), *c.reviewsNote, m_options.reviews));
    return out;
}

QString ImportSectionState::attachLabel() const
{
    if (m_files.isEmpty())
        return importConfig(m_source).attachLabel;
    QStringList names;
    for (const ImportFile &f : m_files)
        names << f.name;
    return names.join(QStringLiteral(", "));
}

bool ImportSectionState::canStart() const
{
    if (m_files.isEmpty())
        return false;
    // Likes and review text count only when the source shows their rows. Their flags survive a
    // change of source, so without the note test a tick the user can no longer see would enable
    // the start.
    const ImportSourceConfig &c = importConfig(m_source);
    return m_options.watched || m_options.watchlist || m_options.ratings || (c.likesNote && m_options.liked)
           || (c.reviewsNote && m_options.reviews);
}

bool ImportSectionState::polling() const
{
    return m_poll && m_poll->isActive();
}

void ImportSectionState::start()
{
    ErrorBox::guard(loadLatestNow());
}

void ImportSectionState::toggleExpanded()
{
    m_expanded = !m_expanded;
    Q_EMIT changed();
}

// An unknown name changes nothing. The attached files are dropped because they were checked
// against the previous source's extensions, while the ticked options carry over.
void ImportSectionState::selectSource(const QString &name)
{
    const std::optional<ImportSource> source = importSourceFromName(name);
    if (!source)
        return;
    m_source = *source;
    m_files.clear();
    Q_EMIT changed();
}

void ImportSectionState::toggleOption(const QString &key)
{
    // The arguments of copyWith are positional, in the order watched, watchlist, liked, ratings,
    // reviews. That differs from the order of the rows on screen, where ratings come before likes.
    // An unknown key changes nothing and emits nothing.
    const ImportOptions &o = m_options;
    if (key == u"watched")
        setOptions(o.copyWith(!o.watched));
    else if (key == u"watchlist")
        setOptions(o.copyWith(std::nullopt, !o.watchlist));
    else if (key == u"liked")
        setOptions(o.copyWith(std::nullopt, std::nullopt, !o.liked));
    else if (key == u"ratings")
        setOptions(o.copyWith(std::nullopt, std::nullopt, std::nullopt, !o.ratings));
    else if (key == u"reviews")
        setOptions(o.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, !o.reviews));
}

void ImportSectionState::setOptions(const ImportOptions &options)
{
    m_options = options;
    Q_EMIT changed();
}

void ImportSectionState::attach()
{
    ErrorBox::guard(attachNow());
}

void ImportSectionState::startImport()
{
    ErrorBox::guard(startNow());
}

void ImportSectionState::openLink(const QString &url)
{
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it. The host
    // test also turns away addresses such as "https:path", which have the right scheme but name no
    // host.
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.scheme() != u"https" || target.host().isEmpty())
        return;
    openExternalUrl(target);
}

// A failed look-up ends quietly and leaves the card as it was. On success the answer replaces
// m_job even when it is empty, which hides the job panel.
QCoro::Task<> ImportSectionState::loadLatestNow()
{
    QPointer<ImportSectionState> self(this);
    std::optional<ImportJob> found;
    try {
        auto asking = LibraryImport::latest();
        found = co_await asking;
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    m_job = found;
    // The card unfolds by itself at most once, so a later look-up does not reopen it after the
    // user has folded it.
    if (m_job && m_job->running() && !m_openedByItself) {
        m_expanded = true;
        m_openedByItself = true;
    }
    Q_EMIT changed();
    if (m_job && m_job->running())
        startPolling();
}

QCoro::Task<> ImportSectionState::attachNow()
{
    FilePicker *picker = FilePick::picker();
    if (!picker)
        co_return;
    QPointer<ImportSectionState> self(this);
    // The user can switch source while the picker or the reading is open, so the choice is held
    // here and compared with m_source before the files are taken.
    const ImportSource source = m_source;
    const ImportSourceConfig &config = importConfig(source);
    QStringList patterns;
    // Both spellings are listed for file dialogs that match case: "csv" becomes "*.csv *.CSV". A
    // mixed spelling such as "Csv" is not in the filter, though the name check below accepts it.
    for (const QString &ext : config.extensions)
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    const QStringList filters{config.label + QStringLiteral(" export (") + patterns.join(u' ') + u')'};
    std::optional<QStringList> chosen;
    if (config.mostFiles == 1) {
        // Capturing config by value copies the whole configuration into the callback, so the
        // callback does not depend on the reference above.
        auto picking = FilePick::once<QString>([picker, config, filters]() {
            return picker->pickFile(config.attachLabel, filters);
        });
        const std::optional<QString> path = co_await picking;
        if (path)
            chosen = QStringList{*path};
    } else {
        auto picking = FilePick::once<QStringList>([picker, config, filters]() {
            return picker->pickFiles(config.attachLabel, filters);
        });
        chosen = co_await picking;
    }
    if (!chosen || chosen->isEmpty() || !self)
        co_return;
    // Paths beyond the source's limit are left out without a message: with a limit of 2, a choice
    // of 5 keeps the first 2.
    const QStringList taken = chosen->mid(0, config.mostFiles);
    // The names are checked again because a dialog filter does not guarantee the extension of what
    // comes back. Only the name is lowered, so the configured extensions have to be lower case.
    // One wrong file rejects the whole choice and leaves the earlier attachments in place.
    for (const QString &path : taken) {
        const QString name = path.section(u'/', -1).toLower();
        bool accepted = false;
        for (const QString &ext : config.extensions)
            accepted = accepted || name.endsWith(u'.' + ext);
        if (!accepted) {
            showAppSnackBar(QStringLiteral("Wrong kind of file"),
                            {.detail = config.wrongFileDetail, .kind = AppSnackKind::error});
            co_return;
        }
    }
    auto reading = readImportFiles(taken);
    const ImportFileCheck check = co_await reading;
    if (!self || m_source != source)
        co_return;
    switch (check.outcome) {
    case ImportFileCheck::tooLarge:
        showAppSnackBar(QStringLiteral("That file is too large"),
                        {.detail = QStringLiteral("The limit is 50 MB."), .kind = AppSnackKind::error});
        co_return;
    case ImportFileCheck::unreadable:
        showAppSnackBar(QStringLiteral("Couldn't read that file"), {.detail = check.name, .kind = AppSnackKind::error});
        co_return;
    case ImportFileCheck::ok:
        break;
    }
    if (check.files.isEmpty())
        co_return;
    // The new files replace the earlier ones and are not added to them.
    m_files = check.files;
    Q_EMIT changed();
}

// Runs one start at a time: m_starting is set before the first wait and cleared on both ways out
// that still have an object. The attached files are cleared only when a job results, so after a
// failure the user can try again without picking them anew.
QCoro::Task<> ImportSectionState::startNow()
{
    if (!canStart() || m_starting)
        co_return;
    QPointer<ImportSectionState> self(this);
    m_starting = true;
    Q_EMIT changed();
    std::optional<ImportJob> job;
    // The exception is stored because co_await is not allowed inside a catch handler, and the
    // look-up further down has to wait.
    std::exception_ptr failure;
    try {
        auto starting = LibraryImport::start(m_files, m_options, m_source);
        job = co_await starting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    QString failedText;
    if (failure) {
        bool withoutStatus = false;
        failedText = importFailureText(failure, &withoutStatus);
        // With a status the service has answered and refused, so no look-up is made and the
        // failure is shown directly.
        if (withoutStatus) {
            // The upload may have reached the service and made a job whose
            // answer was lost: a running latest job is that one.
            try {
                auto asking = LibraryImport::latest();
                const std::optional<ImportJob> found = co_await asking;
                if (found && found->running())
                    job = found;
            } catch (...) {
            }
            if (!self)
                co_return;
        }
    }
    if (job) {
        m_files.clear();
        m_job = job;
        m_starting = false;
        Q_EMIT changed();
        // A job may already have ended in the first answer. No poll will follow then, so the
        // reload that takeJob would do has to happen here.
        if (job->running())
            startPolling();
        else if (job->done())
            ErrorBox::guard(InteractionsStore::instance().reload());
        co_return;
    }
    showAppSnackBar(QStringLiteral("Couldn't start the import"), {.detail = failedText, .kind = AppSnackKind::error});
    m_starting = false;
    Q_EMIT changed();
}

// The timer is created on first use as a child of this object and connected once; connecting at
// each call would make one timeout run tick several times. Stopping it first makes the next tick
// come a full kPollMs from now.
void ImportSectionState::startPolling()
{
    if (!m_poll) {
        m_poll = new ClockTimer(this);
        connect(m_poll, &ClockTimer::timeout, this, &ImportSectionState::tick);
    }
    m_poll->stop();
    m_poll->setSingleShot(false);
    m_poll->start(kPollMs);
}

void ImportSectionState::stopPolling()
{
    if (m_poll)
        m_poll->stop();
}

void ImportSectionState::tick()
{
    if (!m_job) {
        stopPolling();
        return;
    }
    // One poll at a time: a tick while one waits does nothing.
    if (m_pollInFlight)
        return;
    ErrorBox::guard(pollNow());
}

// Tests the in-flight flag again because it can also be called directly, without tick. The id is
// copied before the wait, since m_job may be replaced during it.
QCoro::Task<> ImportSectionState::pollNow()
{
    if (!m_job || m_pollInFlight)
        co_return;
    QPointer<ImportSectionState> self(this);
    m_pollInFlight = true;
    const QString id = m_job->id;
    std::optional<ImportJob> answer;
    try {
        // A job without an id can only be found as the latest one.
        auto asking = id.isEmpty() ? LibraryImport::latest() : LibraryImport::get(id);
        answer = co_await asking;
    } catch (...) {
        // Silent: the next tick asks again.
    }
    if (!self)
        co_return;
    // Cleared after a failure as well as after an answer; left set, it would make every later tick
    // return early and the job would never be followed again.
    m_pollInFlight = false;
    if (answer)
        takeJob(*answer);
}

// Stopping the timer does not recall a poll already waiting, so an answer can arrive after the job
// has ended. The completed job triggers its reload once, because the next call finds m_job no
// longer running.
void ImportSectionState::takeJob(const ImportJob &job)
{
    // A job that has ended stays as it ended.
    if (!m_job || !m_job->running())
        return;
    m_job = job;
    Q_EMIT changed();
    if (!job.running()) {
        stopPolling();
        if (job.done())
            ErrorBox::guard(InteractionsStore::instance().reload());
    }
}

} // namespace qv
