/*
 * Holds the poll while it is typed and turns it into a draft. Options are kept as typed, blank
 * ones included, so an index keeps pointing at the same field; trimming happens only when
 * filled(), valid() or draft() reads them.
 */
#include "poll_composer_state.h"

#include "content_sheet.h"

#include <memory>

namespace qv {

PollComposerState::PollComposerState(QObject *parent) : QObject(parent) {}

void PollComposerState::setQuestion(const QString &text)
{
    if (text == m_question)
        return;
    m_question = text;
    Q_EMIT changed();
}

QStringList PollComposerState::filled() const
{
    QStringList out;
    for (const QString &option : m_options) {
        const QString trimmed = option.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// With the options "Yes", "  " and " No " filled() gives two texts, which is enough; two equal
// texts would be enough as well.
bool PollComposerState::valid() const { return !m_question.trimmed().isEmpty() && filled().size() >= 2; }

std::optional<PollDraft> PollComposerState::draft() const
{
    if (!valid())
        return std::nullopt;
    return PollDraft{m_question.trimmed(), filled()};
}

void PollComposerState::setOption(int index, const QString &text)
{
    if (index < 0 || index >= m_options.size() || m_options[index] == text)
        return;
    m_options[index] = text;
    // Only changed() is sent: the option list's own signal is kept for adding and removing, so
    // typing does not make bindings on options read the list again.
    Q_EMIT changed();
}

void PollComposerState::addOption()
{
    if (!canAdd())
        return;
    m_options.append(QString());
    Q_EMIT optionsChanged();
    Q_EMIT changed();
}

void PollComposerState::removeOption(int index)
{
    if (!canRemove() || index < 0 || index >= m_options.size())
        return;
    m_options.removeAt(index);
    // Removing a filled option can make the poll invalid, so bindings on valid need changed() as
    // well as the list's own signal.
    Q_EMIT optionsChanged();
    Q_EMIT changed();
}

QCoro::Task<std::optional<PollDraft>> showPollComposer(QQuickItem *context)
{
    auto state = std::make_shared<PollComposerState>();
    auto sheet = runContentSheet(context, QStringLiteral("features/circle/widgets/PollComposerSheet"),
                                 {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}});
    const QVariant closed = co_await sheet;
    // Only "Post poll" answers, and only with a valid poll.
    if (closed.toBool())
        co_return state->draft();
    co_return std::nullopt;
}

} // namespace qv
