/*
 * Searches for titles and switches their membership in one list. changeText() starts a timer, the
 * timer starts search(), and rows() combines the results with the membership state held in
 * m_writes. setup() has to run first, since toggle() passes on its list id and edits() compares
 * against its starting set.
 */
#include "add_to_list_sheet_state.h"

#include "clock.h"
#include "content_api.h"
#include "pending_membership.h"

#include <QtCore/QPointer>

namespace qv {

AddToListSheetState::AddToListSheetState(QObject *parent)
    : QObject(parent), m_writes(new PendingMembership(this)), m_timer(new ClockTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] { search(m_text); });
    // rows() reads busy and held state from m_writes, so a change there has to be announced by
    // this object too.
    connect(m_writes, &PendingMembership::changed, this, &AddToListSheetState::changed);
}

void AddToListSheetState::setup(const QSet<qint64> &inList, qint64 listId, const QString &listName)
{
    m_atOpen = inList;
    m_listId = listId;
    m_listName = listName;
    m_writes->reset(inList);
}

QString AddToListSheetState::phase() const
{
    // A failed search hides rows found earlier without discarding them; they stay in m_results
    // until a search succeeds or the field is cleared.
    return !m_failed && m_results && !m_results->isEmpty() ? QStringLiteral("rows") : QStringLiteral("message");
}

QString AddToListSheetState::message() const
{
    if (m_failed)
        return QStringLiteral("Couldn't search just now. Check your connection.");
    if (!m_results)
        return m_searching ? QStringLiteral("Searching…") : QStringLiteral("Search for something to put in this list.");
    if (m_results->isEmpty())
        return m_searching ? QStringLiteral("Searching…") : QStringLiteral("Nothing matched that.");
    return {};
}

QVariantList AddToListSheetState::rows() const
{
    QVariantList out;
    if (!m_results)
        return out;
    for (const ApiContent &c : *m_results) {
        QStringList meta{c.typeLabel()};
        if (c.year() > 0)
            meta << QString::number(c.year());
        // Busy is asked first: a title that is both busy and held shows as "busy".
        const QString state = m_writes->isBusy(c.contentId) ? QStringLiteral("busy")
                              : m_writes->holds(c.contentId) ? QStringLiteral("in")
                                                             : QStringLiteral("out");
        out.append(QVariantMap{{QStringLiteral("id"), c.contentId},
                               {QStringLiteral("title"), c.title},
                               {QStringLiteral("meta"), meta.join(QStringLiteral("  ·  "))},
                               {QStringLiteral("rating"), c.rating()},
                               {QStringLiteral("poster"), c.posterUrl},
                               {QStringLiteral("state"), state}});
    }
    return out;
}

ListEdits AddToListSheetState::edits() const { return listEdits(m_atOpen, m_writes->held()); }

void AddToListSheetState::changeText(const QString &text)
{
    if (m_closed)
        return;
    m_text = text;
    // Each edit restarts the wait, so three edits less than kDelayMs apart send one search, with
    // the last text.
    m_timer->stop();
    if (!text.trimmed().isEmpty()) {
        m_searching = true;
        m_timer->start(kDelayMs);
    } else {
        m_results.reset();
        m_searching = false;
        m_failed = false;
    }
    Q_EMIT changed();
}

QCoro::Task<> AddToListSheetState::search(QString text)
{
    QPointer<AddToListSheetState> self(this);
    // Numbers the searches: when search 2 starts before search 1 has answered, n is 1 and
    // m_searches is 2, and the first answer is dropped.
    const int n = ++m_searches;
    try {
        auto call = fetchSearch(text.trimmed());
        const QList<ApiContent> found = co_await call;
        // self is tested first, because m_closed and m_searches belong to this object, which may
        // be gone after the wait.
        if (!self || m_closed || n != m_searches)
            co_return;
        QList<ApiContent> kept;
        for (const ApiContent &c : found) {
            // An empty slug counts as no slug, so such a title is kept.
            if (c.contentType != u"FRANCHISE" && c.franchiseSlug.value_or(QString()).isEmpty())
                kept.append(c);
        }
        m_results = kept;
        m_searching = false;
        m_failed = false;
        Q_EMIT changed();
    } catch (...) {
        if (!self || m_closed || n != m_searches)
            co_return;
        m_searching = false;
        m_failed = true;
        Q_EMIT changed();
    }
}

void AddToListSheetState::toggle(qint64 contentId)
{
    if (contentId == 0 || m_closed)
        return;
    // The name stays empty when the title is not among the current results; the toggle is passed
    // on all the same.
    QString name;
    if (m_results) {
        for (const ApiContent &c : *m_results) {
            if (c.contentId == contentId)
                name = c.title;
        }
    }
    m_writes->toggle(contentId, m_listId, contentId, name);
}

void AddToListSheetState::markClosed()
{
    // From here on edits and toggles are ignored and waiting searches drop their answers.
    m_closed = true;
    m_timer->stop();
    m_writes->close();
}

} // namespace qv
