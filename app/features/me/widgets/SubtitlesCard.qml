import QtQuick
import Quorvane

// The three preferred subtitle languages and the code page subtitle files
// are read in; "Loading…" until both are read.
SettingsCard {
    id: card
    objectName: "subtitlesCard"
    readonly property SubtitlesCardState cardState: subtitlesModel

    title: "Subtitles"
    subtitle: "The language a title comes up in, and what its subtitle files are read as."
    icon: "captions"
    iconColor: AppColors.accent

    SubtitlesCardState { id: subtitlesModel }
    Component.onCompleted: subtitlesModel.start()

    Column {
        width: parent.width

        SettingsLoading {
            objectName: "subtitlesLoading"
            visible: !subtitlesModel.loaded
        }
        Column {
            objectName: "subtitleRows"
            visible: subtitlesModel.loaded
            width: parent.width

            SettingsSelectRow {
                objectName: "subtitleFirst"
                label: "Preferred language"
                value: subtitlesModel.slots[0]
                options: subtitlesModel.languageOptions
                changed: function(code) { subtitlesModel.setLanguage(0, code) }
            }
            SettingsSelectRow {
                objectName: "subtitleSecond"
                label: "Second choice"
                value: subtitlesModel.slots[1]
                options: subtitlesModel.fallbackOptions
                dividerAbove: true
                changed: function(code) { subtitlesModel.setLanguage(1, code) }
            }
            SettingsSelectRow {
                objectName: "subtitleThird"
                label: "Third choice"
                value: subtitlesModel.slots[2]
                options: subtitlesModel.fallbackOptions
                dividerAbove: true
                changed: function(code) { subtitlesModel.setLanguage(2, code) }
            }
            SettingsSelectRow {
                objectName: "subtitleEncoding"
                label: "Text encoding"
                value: subtitlesModel.codepage
                options: subtitlesModel.codepageOptions
                dividerAbove: true
                changed: function(code) { subtitlesModel.setCodepage(code) }
            }
        }
    }
}
