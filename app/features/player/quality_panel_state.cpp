/*
 * Turns a title's stream options into the rows of a quality list and sends back the viewer's
 * answer. setInputs stores the options, the playing index and the audio choice count; groups()
 * builds the rows afresh from them on each call, one per resolution group. toggle changes which
 * rows are unfolded, and both it and setInputs emit changed() so that a listener reads groups()
 * again. Row and alternate indexes point into the stored option list, so an index handed to pick
 * must come from the list of the latest setInputs.
 */
#include "quality_panel_state.h"

#include "playback_report.h"

namespace qv {

namespace {

// Lowers only a final capital P that follows other text: "1080P" becomes "1080p", while "4K" and a
// lone "P" stay as they are. A missing label reads "Other".
QString qualityTierLabel(const std::optional<QString> &label)
{
    if (!label)
        return QStringLiteral("Other");
    QString text = *label;
    if (text.size() > 1 && text.endsWith(QLatin1Char('P')))
        text[text.size() - 1] = QLatin1Char('p');
    return text;
}

} // namespace

QualityPanelState::QualityPanelState(QObject *parent) : QObject(parent) {}

void QualityPanelState::setInputs(const QList<StreamOption> &options, int currentIndex, int audioChoiceCount)
{
    m_options = options;
    m_current = currentIndex;
    m_audioChoices = audioChoiceCount;
    // Unfolded rows are remembered by group key, so they are dropped here rather than carried over
    // to another list.
    m_expanded.clear();
    Q_EMIT changed();
}

QVariantList QualityPanelState::groups() const
{
    const bool spellOut = m_audioChoices > 1;
    // An index outside the list, such as -1, leaves no current option, and then no row is marked
    // current.
    const std::optional<StreamOption> current =
        m_current >= 0 && m_current < m_options.size() ? std::optional(m_options[m_current]) : std::nullopt;
    // Compares file keys, not positions, so each option that shares the playing option's key
    // counts as current.
    const auto isCurrent = [&](const StreamOption &o) { return current && current->fileKey() == o.fileKey(); };
    QVariantList out;
    for (const ResolutionGroup &group : groupByResolution(m_options)) {
        const QString key = group.label.value_or(QStringLiteral("OTHER"));
        // The first option speaks for the row unless the group holds the current one. The pointer
        // reaches into group.options and is valid only within this pass of the loop.
        const StreamOption *representative = &group.options.first();
        bool holdsCurrent = false;
        for (const StreamOption &o : group.options) {
            if (isCurrent(o)) {
                representative = &o;
                holdsCurrent = true;
            }
        }
        QStringList detail;
        if (formatSize(representative->sizeBytes))
            detail.append(representative->sizeLabel());
        if (const auto bitrate = representative->bitrateLabel())
            detail.append(*bitrate);
        if (const auto encoder = representative->encoder())
            detail.append(*encoder);
        if (const auto codec = representative->codecLabel())
            detail.append(*codec);
        if (rungAudioDiffers(group.options, spellOut)) {
            const StreamOption &voice = holdsCurrent ? *representative : group.options.first();
            if (const auto audio = voice.audioLine(spellOut))
                detail.append(*audio);
        }
        QVariantList alternates;
        const bool expanded = m_expanded.contains(key);
        // A folded row carries an empty alternates list; an unfolded one lists the whole group,
        // its representative included.
        if (expanded) {
            for (const StreamOption &o : group.options) {
                QStringList badges;
                if (const auto encoder = o.encoder())
                    badges.append(*encoder);
                if (const auto codec = o.codecLabel())
                    badges.append(*codec);
                if (spellOut) {
                    for (const QString &code : o.audioLanguages)
                        badges.append(code.toUpper());
                }
                QStringList main = {formatSize(o.sizeBytes).value_or(QStringLiteral("Unknown size"))};
                if (const auto bitrate = formatBitrate(o.bitrateKbps))
                    main.append(*bitrate);
                // Falls back from the audio line to the option's label, then to its name.
                QString second = o.audioLine(spellOut).value_or(QString());
                if (second.isEmpty())
                    second = o.label.value_or(o.name);
                alternates.append(QVariantMap{{QStringLiteral("badges"), badges},
                                              {QStringLiteral("main"), main.join(QStringLiteral(" · "))},
                                              {QStringLiteral("second"), second},
                                              {QStringLiteral("current"), isCurrent(o)},
                                              {QStringLiteral("index"), int(m_options.indexOf(o))}});
            }
        }
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), qualityTierLabel(group.label)},
                               {QStringLiteral("detail"), detail.join(QStringLiteral(" · "))},
                               {QStringLiteral("current"), holdsCurrent},
                               {QStringLiteral("expandable"), group.options.size() >= 2},
                               {QStringLiteral("expanded"), expanded},
                               {QStringLiteral("index"), int(m_options.indexOf(*representative))},
                               {QStringLiteral("alternates"), alternates}});
    }
    return out;
}

void QualityPanelState::toggle(const QString &key)
{
    // remove() answers false when the key was not in the set, which means the row was folded and
    // now unfolds.
    if (!m_expanded.remove(key))
        m_expanded.insert(key);
    Q_EMIT changed();
}

void QualityPanelState::pick(int optionIndex)
{
    if (optionIndex < 0 || optionIndex >= m_options.size())
        return;
    // In answered, -1 marks the half that does not apply: a pick of option 2 sends (2, -1), a
    // problem report sends -1 first.
    Q_EMIT answered(optionIndex, -1);
}

void QualityPanelState::reportUnplayable()
{
    Q_EMIT answered(-1, int(PlaybackProblem::unplayable));
}

} // namespace qv
