/*
 * Holds the subtitle choices as optionals that stay empty until load has read both preferences.
 * The setters update the member and emit changed before they launch the save, so the view does not
 * wait for storage. The software-render card keeps no value of its own and passes its calls to
 * PlayerRenderPrefs.
 */
#include "playback_pref_card_states.h"

#include "error_box.h"
#include "player_render_prefs.h"
#include "subtitle_prefs.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

namespace qv {

namespace {

QVariantMap subtitleCardOption(const QString &value, const QString &label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

} // namespace

SubtitlesCardState::SubtitlesCardState(QObject *parent) : QObject(parent) {}

QString SubtitlesCardState::slotOf(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

// Gives three entries whatever the length of the stored list: a list holding only "en" yields
// "en", "" and "". Before loading, all three are empty.
QStringList SubtitlesCardState::slotCodes() const
{
    const QStringList list = m_languages.value_or(QStringList());
    return {slotOf(list, 0), slotOf(list, 1), slotOf(list, 2)};
}

QVariantList SubtitlesCardState::languageOptions()
{
    // Built on the first call and shared by later ones; fallbackOptions puts a "None" entry with
    // an empty value in front of the same list.
    static const QVariantList options = [] {
        QVariantList out;
        for (const auto &[code, name] : subtitleLanguageOptions())
            out.append(subtitleCardOption(code, name));
        return out;
    }();
    return options;
}

QVariantList SubtitlesCardState::fallbackOptions()
{
    static const QVariantList options = QVariantList{subtitleCardOption(QString(), QStringLiteral("None"))} + languageOptions();
    return options;
}

QVariantList SubtitlesCardState::codepageOptions()
{
    QVariantList out;
    for (const auto &[value, label] : subtitleCodepages())
        out.append(subtitleCardOption(value, label));
    return out;
}

void SubtitlesCardState::start()
{
    ErrorBox::guard(load());
}

QCoro::Task<> SubtitlesCardState::load()
{
    // Both values are read into locals first, so one signal shows them together and the object is
    // tested once, after the last wait.
    QPointer<SubtitlesCardState> self(this);
    auto readingLanguages = SubtitleLanguagePrefs::load();
    QStringList languages = co_await readingLanguages;
    auto readingCodepage = SubtitleCodepagePrefs::load();
    QString codepage = co_await readingCodepage;
    if (!self)
        co_return;
    m_languages = languages;
    m_codepage = codepage;
    Q_EMIT changed();
}

// Refused until the languages are loaded, because the new list is made from the current one and
// would otherwise overwrite stored slots with nothing. Valid indexes are 0 to 2.
void SubtitlesCardState::setLanguage(int index, const QString &code)
{
    if (!m_languages || index < 0 || index > 2)
        return;
    const QStringList list = subtitleLanguagesWith(*m_languages, index, code);
    m_languages = list;
    Q_EMIT changed();
    ErrorBox::guard(SubtitleLanguagePrefs::save(list));
}

void SubtitlesCardState::setCodepage(const QString &code)
{
    m_codepage = code;
    Q_EMIT changed();
    ErrorBox::guard(SubtitleCodepagePrefs::save(code));
}

void SoftwareRenderCardState::start()
{
    ErrorBox::guard(PlayerRenderPrefs::instance().load());
}

void SoftwareRenderCardState::set(bool on)
{
    ErrorBox::guard(PlayerRenderPrefs::instance().setSoftwareRender(on));
}

} // namespace qv
