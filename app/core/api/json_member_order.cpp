#include "json_member_order.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QList>

namespace qv {

QStringList jsonMemberOrder(const QString &text, int depth)
{
    QStringList names;
    // For each open container: whether it is an object and whether a key comes next.
    QList<std::pair<bool, bool>> stack;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            const qsizetype start = i++;
            while (i < text.size() && text[i] != QLatin1Char('"')) {
                if (text[i] == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            if (!stack.isEmpty() && stack.last().first && stack.last().second) {
                stack.last().second = false;
                if (stack.size() == depth) {
                    const QJsonDocument doc =
                        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text.mid(start, i - start + 1)).toUtf8());
                    names.append(doc.array().at(0).toString());
                }
            }
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            stack.append({c == QLatin1Char('{'), c == QLatin1Char('{')});
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (!stack.isEmpty())
                stack.removeLast();
        } else if (c == QLatin1Char(',') && !stack.isEmpty() && stack.last().first) {
            stack.last().second = true;
        }
    }
    return names;
}

} // namespace qv
