/*
 * Keeps one question on screen, queues the rest and hands each answer back to whoever asked. ask()
 * returns a shared result at once, which showAppDialog() awaits. choose() and dismiss() both end
 * in answerCurrent(), which brings up the next request before it resolves the old one, so a new
 * question asked from the resumed coroutine meets a settled state.
 */
#include "app_dialog.h"

#include <QtQml/QJSEngine>

namespace qv {

QCoro::Task<std::optional<int>> showAppDialog(AppDialogRequest request)
{
    SharedResult<std::optional<int>> answer = AppDialogs::instance()->ask(std::move(request));
    const std::optional<int> choice = co_await answer;
    co_return choice;
}

QCoro::Task<bool> confirmDestructive(QString confirmLabel, QString body, QString title)
{
    AppDialogRequest request;
    request.title = std::move(title);
    request.text = std::move(body);
    request.buttons = {QStringLiteral("Cancel"), std::move(confirmLabel)};
    request.dangerButton = 1;
    auto asking = showAppDialog(std::move(request));
    const std::optional<int> choice = co_await asking;
    // An empty optional never equals 1, so a dismissal gives false just as "Cancel" (index 0)
    // does.
    co_return choice == 1;
}

AppDialogs::AppDialogs(QObject *parent) : QObject(parent) {}

AppDialogs::~AppDialogs() = default;

AppDialogs *AppDialogs::instance()
{
    static AppDialogs *dialogs = new AppDialogs(nullptr);
    return dialogs;
}

AppDialogs *AppDialogs::create(QQmlEngine *, QJSEngine *)
{
    AppDialogs *d = instance();
    // C++ callers use the same object, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(d, QJSEngine::CppOwnership);
    return d;
}

SharedResult<std::optional<int>> AppDialogs::ask(AppDialogRequest request)
{
    Pending pending{std::move(request), {}};
    SharedResult<std::optional<int>> answer = pending.answer;
    if (m_current) {
        m_queue.append(std::move(pending));
    } else {
        m_current = std::move(pending);
        ++m_serial;
        Q_EMIT currentChanged();
    }
    return answer;
}

void AppDialogs::choose(int index)
{
    if (!m_current || index < 0 || index >= m_current->request.buttons.size())
        return;
    answerCurrent(index);
}

void AppDialogs::dismiss(bool force)
{
    if (!m_current || (!force && !m_current->request.dismissible))
        return;
    answerCurrent(std::nullopt);
}

void AppDialogs::answerCurrent(std::optional<int> choice)
{
    // Copied out first, because m_current is replaced or cleared before the answer is resolved.
    SharedResult<std::optional<int>> answer = m_current->answer;
    m_lastBarrier = m_current->request.barrierOpacity;
    if (m_queue.isEmpty()) {
        m_current.reset();
    } else {
        m_current = m_queue.takeFirst();
    }
    ++m_serial;
    Q_EMIT currentChanged();
    // Last: the asker may go on at once and ask again.
    answer.resolve(choice);
}

} // namespace qv
