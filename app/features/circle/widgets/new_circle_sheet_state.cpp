/*
 * Runs the "New circle" request and hands its result to the coroutine that opened the sheet.
 * create() starts createNow(), which records the outcome in the state and emits done() or
 * changed(); showNewCircleSheet() reads created() once the sheet has closed.
 */
#include "new_circle_sheet_state.h"

#include "circle_api.h"
#include "content_sheet.h"
#include "error_box.h"

#include <QtCore/QPointer>

#include <memory>

namespace qv {

NewCircleSheetState::NewCircleSheetState(QObject *parent) : QObject(parent) {}

NewCircleSheetState::~NewCircleSheetState() = default;

void NewCircleSheetState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void NewCircleSheetState::create() { ErrorBox::guard(createNow()); }

QCoro::Task<> NewCircleSheetState::createNow()
{
    if (!canSave() || !m_open)
        co_return;
    // Set before the first suspension, so canSave() is already false when a second press or Enter
    // arrives.
    m_creating = true;
    m_error.clear();
    Q_EMIT changed();
    // The state can be destroyed while the request runs, so after the wait its members are reached
    // only through self.
    QPointer<NewCircleSheetState> self(this);
    try {
        auto making = CircleApi::create(m_name);
        const std::optional<qint64> id = co_await making;
        if (!self || !self->m_open)
            co_return;
        // The flag stays set: the sheet closes.
        self->m_created = id;
        Q_EMIT self->done();
    } catch (...) {
        if (!self || !self->m_open)
            co_return;
        self->m_creating = false;
        self->m_error = QStringLiteral("Couldn't make that circle.");
        Q_EMIT self->changed();
    }
}

QCoro::Task<std::optional<qint64>> showNewCircleSheet(QQuickItem *context)
{
    auto state = std::make_shared<NewCircleSheetState>();
    auto sheet = runContentSheet(context, QStringLiteral("features/circle/widgets/NewCircleSheet"),
                                 {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}});
    co_await sheet;
    state->markClosed();
    // The outer optional says that a create succeeded, the inner one whether it brought an id, so
    // the result here can still be none.
    if (state->created())
        co_return *state->created();
    co_return std::nullopt;
}

} // namespace qv
