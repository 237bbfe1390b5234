/*
 * Scrubs free text with two patterns that are compiled once per process, working on a copy so the
 * caller's text stays unchanged.
 */
#include "scrub.h"

#include <QtCore/QRegularExpression>

namespace qv {

QString scrubSecrets(const QString &text)
{
    static const QRegularExpression url(QStringLiteral(R"([a-zA-Z][a-zA-Z0-9+.\-]*://\S+)"));
    static const QRegularExpression token(QStringLiteral(R"([A-Za-z0-9_\-]{24,})"));
    QString out = text;
    out.replace(url, QStringLiteral("[url]"));
    out.replace(token, QStringLiteral("[redacted]"));
    return out;
}

} // namespace qv
