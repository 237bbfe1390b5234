/*
 * Holds the fields of the list sheet and runs the save behind them. create() raises the saving
 * flag and starts runSave(), which calls updateList or createList depending on whether an edit was
 * set. A save that succeeds resolves the outcome through finish(); one that fails while the sheet
 * shows leaves an error text and lets the user try again. markClosed() resolves the outcome with
 * no list, unless a save is running, which then resolves it itself.
 */
#include "new_list_sheet_state.h"

#include "api_exception.h"

#include <QtCore/QPointer>

namespace qv {

NewListSheetState::NewListSheetState(QObject *parent) : QObject(parent) {}

void NewListSheetState::setEdit(const std::optional<MyList> &edit)
{
    m_edit = edit;
    if (edit) {
        m_name = edit->name;
        m_description = edit->description.value_or(QString());
        // A list without a visibility shows as private; another value stays
        // as it is and is sent back unchanged.
        m_visibility = edit->visibility.value_or(QStringLiteral("private"));
    }
    Q_EMIT changed();
}

void NewListSheetState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void NewListSheetState::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT changed();
}

void NewListSheetState::setVisibility(const QString &visibility)
{
    if (visibility == m_visibility)
        return;
    m_visibility = visibility;
    Q_EMIT changed();
}

QString NewListSheetState::helpText() const
{
    return m_visibility == u"private" ? QStringLiteral("Only you can see this list")
                                      : QStringLiteral("Anyone can find and save this list");
}

void NewListSheetState::create()
{
    if (!canSave() || m_closed)
        return;
    // Raised before runSave() starts, so canSave() turns false and a second Return sends nothing.
    m_saving = true;
    m_error.clear();
    Q_EMIT changed();
    runSave();
}

QCoro::Task<> NewListSheetState::runSave()
{
    QPointer<NewListSheetState> self(this);
    std::optional<MyList> saved;
    QString error;
    try {
        if (m_edit) {
            auto call = updateList(m_edit->id, m_name, m_description, m_visibility);
            saved = co_await call;
        } else {
            auto call = createList(m_name, m_description, m_visibility);
            saved = co_await call;
        }
    } catch (const ApiException &e) {
        error = e.status == 401 ? QStringLiteral("Sign in to make a list.") : e.message;
    } catch (...) {
        error = m_edit ? QStringLiteral("Couldn't save those changes.") : QStringLiteral("Couldn't create that list.");
    }
    if (!self)
        co_return;
    // The saving flag stays up after a success, so the closing sheet can't create the list twice.
    // The outcome is resolved before done() is emitted.
    if (saved) {
        finish(saved);
        if (!m_closed)
            Q_EMIT done();
        co_return;
    }
    m_saving = false;
    // markClosed() left the outcome open for this save, so the failure resolves it with no list;
    // there is no sheet left to show the error.
    if (m_closed) {
        finish(std::nullopt);
        co_return;
    }
    m_error = error;
    Q_EMIT changed();
}

void NewListSheetState::markClosed()
{
    m_closed = true;
    if (!m_saving)
        finish(std::nullopt);
}

void NewListSheetState::finish(std::optional<MyList> list)
{
    // The outcome resolves once; a later call, such as a second markClosed(), changes nothing.
    if (!m_outcome.isDone())
        m_outcome.resolve(std::move(list));
}

} // namespace qv
