/*
 * Searches for titles as the user types and answers the one picked. An edit restarts a timer, the
 * timer starts search(), and its answer replaces the results from which rows() and message() are
 * computed on every read. The sheet closes with a row's index, which showPickTitleSheet() resolves
 * against those same results; the index fits because rows() makes one row per result, in order.
 */
#include "pick_title_sheet_state.h"

#include "circle_texts.h"
#include "clock.h"
#include "content_api.h"
#include "content_sheet.h"
#include "error_box.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <memory>

namespace qv {

namespace {

// Only web addresses are loaded; anything else shows the placeholder.
QString webAddress(const QString &address)
{
    // An address needs a host as well as the right scheme, so a bare path or an http address
    // without a host gives an empty text.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return {};
    return address;
}

} // namespace

PickTitleSheetState::PickTitleSheetState(QString title, QObject *parent) : QObject(parent), m_title(std::move(title)) {}

PickTitleSheetState::~PickTitleSheetState() = default;

QString PickTitleSheetState::metaLine(const ApiContent &content)
{
    QString meta = content.typeLabel();
    if (content.year() > 0)
        meta += QStringLiteral("  \u00B7  ") + QString::number(content.year());
    return meta;
}

QVariantList PickTitleSheetState::rows() const
{
    QVariantList out;
    if (!m_results)
        return out;
    for (const ApiContent &c : *m_results)
        out << QVariantMap{{QStringLiteral("title"), circleLine(c.title)},
                           {QStringLiteral("meta"), circleLine(metaLine(c))},
                           {QStringLiteral("poster"), webAddress(c.posterUrl)}};
    return out;
}

QString PickTitleSheetState::message() const
{
    // The order of the checks matters: rows already found stay without a message while the next
    // search runs, and "Searching…" wins over "Nothing matched that." when the last list was
    // empty.
    if (m_results && !m_results->isEmpty())
        return {};
    if (m_searching)
        return QStringLiteral("Searching\u2026");
    if (!m_results)
        return QStringLiteral("Find something to watch together.");
    return QStringLiteral("Nothing matched that.");
}

std::optional<ApiContent> PickTitleSheetState::resultAt(int index) const
{
    if (!m_results || index < 0 || index >= m_results->size())
        return std::nullopt;
    return m_results->at(index);
}

void PickTitleSheetState::edited(const QString &query)
{
    if (!m_open)
        return;
    if (m_timer)
        m_timer->stop();
    if (query.trimmed().isEmpty()) {
        // A search already sent finds its number out of date.
        ++m_generation;
        m_results.reset();
        m_searching = false;
        Q_EMIT changed();
        return;
    }
    m_searching = true;
    m_pending = query;
    if (!m_timer) {
        m_timer = new ClockTimer(this);
        m_timer->setSingleShot(true);
        // The timer fires with the text of the latest edit, and search() takes its own copy, so
        // later edits do not change a running search.
        connect(m_timer, &ClockTimer::timeout, this, [this] { ErrorBox::guard(search(m_pending)); });
    }
    m_timer->start(kDebounceMs);
    Q_EMIT changed();
}

QCoro::Task<> PickTitleSheetState::search(QString query)
{
    // If the field is cleared while search 1 is waiting, m_generation moves to 2, and the answer,
    // whose number is still 1, is dropped.
    const quint64 mine = ++m_generation;
    QPointer<PickTitleSheetState> self(this);
    try {
        auto asking = fetchSearch(query.trimmed());
        const QList<ApiContent> found = co_await asking;
        if (!self || !self->m_open || self->m_generation != mine)
            co_return;
        QList<ApiContent> kept;
        for (const ApiContent &c : found) {
            if (c.contentType == u"FRANCHISE" || c.franchiseSlug.has_value())
                continue;
            kept << c;
        }
        self->m_results = kept;
        self->m_searching = false;
        Q_EMIT self->changed();
    } catch (...) {
        if (!self || !self->m_open || self->m_generation != mine)
            co_return;
        // A failure is stored as an empty list, so the sheet shows "Nothing matched that." and not
        // the opening hint.
        self->m_results = QList<ApiContent>();
        self->m_searching = false;
        Q_EMIT self->changed();
    }
}

void PickTitleSheetState::markClosed()
{
    m_open = false;
    if (m_timer)
        m_timer->stop();
}

QCoro::Task<std::optional<ApiContent>> showPickTitleSheet(QQuickItem *context, QString title)
{
    // The state outlives the sheet, so that answers arriving after it closed
    // find it and are dropped.
    auto state = std::make_shared<PickTitleSheetState>(title);
    auto sheet = runContentSheet(context, QStringLiteral("features/circle/widgets/PickTitleSheet"),
                                 {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}});
    const QVariant closed = co_await sheet;
    state->markClosed();
    bool isIndex = false;
    // Index 0 is a valid pick, so the conversion flag, not the number, tells a pick from a sheet
    // closed without one.
    const int index = closed.toInt(&isIndex);
    if (!closed.isValid() || !isIndex)
        co_return std::nullopt;
    co_return state->resultAt(index);
}

} // namespace qv
