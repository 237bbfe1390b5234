#pragma once
// Language codes, display names and the audio tags of release names.
//
// Every language that is compared, stored or sent goes through
// canonicalLanguage: one three-letter code (the first code of its name in the
// language table), or none for markers such as "und", "mul" and "no".
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>

namespace qv {

// What a release file name or a catalogue label says about its audio.
struct QV_APP_EXPORT AudioTags {
    // Canonical codes in order of first appearance, each once.
    QStringList codes;
    bool dual = false;
    bool dubbed = false;
    bool multi = false;
    bool subbed = false;

    bool operator==(const AudioTags &other) const = default;
};

// The language table as (code, display name) pairs: 111 entries in a fixed
// order; several codes can share a name, the first being the canonical one.
QV_APP_EXPORT const QList<std::pair<QString, QString>> &languageTable();

QV_APP_EXPORT std::optional<QString> canonicalLanguage(const std::optional<QString> &value);
inline std::optional<QString> canonicalLanguage(const QString &value)
{
    return canonicalLanguage(std::optional<QString>(value));
}
// Canonical codes of the values, unknown ones dropped, each once, in order.
QV_APP_EXPORT QStringList canonicalLanguages(const QStringList &values);
// English display name of a code ("eng-2" gives "English 2"); unknown codes
// are shown upper-cased; none for empty, "und" and "auto".
QV_APP_EXPORT std::optional<QString> languageName(const std::optional<QString> &code);
inline std::optional<QString> languageName(const QString &code)
{
    return languageName(std::optional<QString>(code));
}
// Reads audio languages and dual/multi/dubbed/subbed tags from a release file
// name, or from a catalogue label such as a season variant's label.
QV_APP_EXPORT AudioTags parseAudioTags(const std::optional<QString> &text, bool isLabel = false);
inline AudioTags parseAudioTags(const QString &text, bool isLabel = false)
{
    return parseAudioTags(std::optional<QString>(text), isLabel);
}
// "English · Hindi", or "Dual audio" / "Multi audio" when no language is
// known; none when there is nothing to say.
QV_APP_EXPORT std::optional<QString> audioSummary(const QStringList &languages, const AudioTags &tags);

} // namespace qv
