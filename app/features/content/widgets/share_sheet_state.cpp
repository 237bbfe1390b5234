/*
 * Keeps a title and a link set from QML and turns them into a clipboard copy or a mailto URL
 * passed to openExternalUrl. The setters emit only on a real change, so bindings are not
 * re-evaluated for nothing.
 */
#include "share_sheet_state.h"

#include "url_opener.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace qv {

ShareSheetState::ShareSheetState(QObject *parent) : QObject(parent) {}

void ShareSheetState::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT inputsChanged();
}

void ShareSheetState::setLink(const QString &link)
{
    if (link == m_link)
        return;
    m_link = link;
    Q_EMIT inputsChanged();
}

QUrl ShareSheetState::mailUrl(const QString &title, const QString &link)
{
    // Everything but unreserved characters is encoded, so "&", "?", "#" or a
    // line break in a title cannot add recipients or headers.
    const QByteArray subject = QUrl::toPercentEncoding(title);
    // With title A&B and link x the body becomes A%26B%0Ax.
    const QByteArray body = QUrl::toPercentEncoding(title + QLatin1Char('\n') + link);
    return QUrl::fromEncoded("mailto:?subject=" + subject + "&body=" + body, QUrl::StrictMode);
}

void ShareSheetState::copyLink()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_link);
    // The first copy flips the flag and signals; later copies still set the clipboard text.
    if (!m_copied) {
        m_copied = true;
        Q_EMIT copiedChanged();
    }
}

void ShareSheetState::email() { openExternalUrl(mailUrl(m_title, m_link)); }

} // namespace qv
