import QtQuick
import QtQuick.Controls
import Quorvane

// The title page: a hero (a tall stage on wide windows, a 16:9 box on narrow
// ones), then the actions, facts, credits, outside ratings, reviews and more
// like this. Everything it knows comes from ContentDetailScreenState.
Rectangle {
    id: screen
    objectName: "contentDetailScreen"
    color: AppColors.background

    property var contentId: undefined
    property string title: ""
    property string backdropUrl: ""

    readonly property ContentDetailScreenState detailState: st
    readonly property bool wide: DesktopShell.wide
    readonly property bool stageMode: wide && (st.loaded || !st.failed)
    readonly property real sideMargin: wide ? 32 : 16
    readonly property var record: st.record
    readonly property string heroKey: st.heroKey
    // Covered pages and minimised windows hide the trailer.
    readonly property bool shown: visible && StackView.status !== StackView.Inactive
                                  && (!Window.window || Window.window.visibility !== Window.Minimized)

    // Frames drawn since the page showed, counted up to three. What the
    // record adds is made over the next frames (the lede and the hero after
    // the first, the body after the second), so the first frame holds only
    // the stage with the opener's title and backdrop, even when the record
    // is known at once.
    property int framesShown: 0
    Connections {
        target: screen.Window.window
        enabled: screen.framesShown < 3 && screen.visible
        function onFrameSwapped() { screen.framesShown += 1 }
    }

    ContentDetailScreenState {
        id: st
        view: screen
        contentId: screen.contentId
        title: screen.title
        backdropUrl: screen.backdropUrl
    }

    CappedColumn {
        anchors.fill: parent
        maxWidth: 1100

        Flickable {
            id: flick
            objectName: "detailScroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: page.height
            boundsBehavior: Flickable.DragAndOvershootBounds
            clip: true

            Column {
                id: page
                width: flick.width

                // Top bar: back, home, search; it scrolls away with the page.
                // Its buttons are made after the page's first frame, in the
                // room kept for them.
                Loader {
                    width: parent.width
                    height: 12 + 46 + 10
                    active: screen.framesShown >= 1
                    sourceComponent: topBar
                }

                // Hero block.
                Loader {
                    width: parent.width
                    sourceComponent: screen.stageMode ? stageHero : boxHero
                }

                // Body.
                Item {
                    width: parent.width
                    height: body.height + placeholder.height + 24 + 20
                    // The loaded body is made between frames; the placeholder
                    // stays until it is there.
                    LaterLoader {
                        id: body
                        x: screen.sideMargin
                        y: 24
                        width: parent.width - 2 * screen.sideMargin
                        sourceComponent: st.loaded ? (screen.framesShown >= 2 ? details : null)
                                                   : (st.failed ? errorView : null)
                    }
                    // Under the stage the placeholder body lies below the
                    // fold: it is made after the page's first frame, never
                    // holding it up. Under the compact hero it holds the
                    // opener's title and comes with the page.
                    Loader {
                        id: placeholder
                        x: screen.sideMargin
                        y: 24
                        width: parent.width - 2 * screen.sideMargin
                        active: !st.failed && !(st.loaded && body.status === Loader.Ready)
                                && (!screen.stageMode || screen.framesShown >= 1)
                        asynchronous: screen.stageMode
                        sourceComponent: skeletonBody
                    }
                }
            }
        }
    }

    Component {
        id: topBar
        Item {
            width: parent.width
            height: 12 + 46 + 10
            Row {
                x: 16
                y: 12
                spacing: 8
                GlassButton {
                    objectName: "detailBack"
                    size: 40
                    iconSize: 18
                    icon: [["path", {d: "M15 18L9 12L15 6", stroke: "currentColor"}]]
                    accessibleName: "Back"
                    onTapped: st.back()
                }
                GlassButton {
                    objectName: "detailHome"
                    size: 40
                    iconSize: 18
                    icon: [["path", {d: "M4 11L12 4L20 11V19C20 19.6 19.6 20 19 20H15V14H9V20H5C4.4 20 4 19.6 4 19V11Z", stroke: "currentColor"}]]
                    accessibleName: "Home"
                    onTapped: st.home()
                }
            }
            GlassButton {
                objectName: "detailSearch"
                x: parent.width - 16 - width
                y: 12
                size: 46
                iconSize: 20
                icon: [["circle", {cx: "11", cy: "11", r: "6.5", stroke: "currentColor"}],
                       ["path", {d: "M16 16L20 20", stroke: "currentColor"}]]
                accessibleName: "Search"
                onTapped: st.search()
            }
        }
    }

    Component {
        id: heroPicture
        Item {
            id: pictureBox
            property Item hero: null
            // A different trailer (or title) makes a fresh hero; the same one
            // keeps it. It is made between frames under the opener's backdrop.
            Repeater {
                model: screen.heroKey.length > 0 && screen.framesShown >= 1 ? [screen.heroKey] : []
                delegate: LaterLoader {
                    width: pictureBox.width
                    height: pictureBox.height
                    sourceComponent: TrailerHero {
                        youTubeId: screen.record.youTubeId || ""
                        backdropUrl: screen.record.backdrop || ""
                        wide: screen.wide
                        shown: screen.shown
                        Component.onCompleted: pictureBox.hero = this
                    }
                }
            }
            // The opener's backdrop; it stays over the loaded hero until that
            // shows its own picture, so the stage never blinks.
            DetailBackdrop {
                anchors.fill: parent
                visible: screen.backdropUrl.length > 0
                         && (!st.loaded || !pictureBox.hero || !pictureBox.hero.backdropSettled)
                url: screen.backdropUrl
            }
            // Without the opener's backdrop: the placeholder picture, made
            // only then.
            Loader {
                anchors.fill: parent
                active: !st.loaded && screen.backdropUrl.length === 0
                sourceComponent: st.failed ? failedPicture : skeletonPicture
            }
        }
    }

    Component {
        id: skeletonPicture
        HeroSkeleton {}
    }

    Component {
        id: failedPicture
        Rectangle { color: AppColors.placeholder }
    }

    Component {
        id: stageHero
        DetailHeroStage {
            objectName: "heroStage"
            width: parent ? parent.width : 0
            minHeight: DetailLayout.stageHeight(screen.height, 0)
            picture: heroPicture
            lede: stageLedes
        }
    }

    // The lede placeholder (with the opener's title) stays until the loaded
    // lede, made between frames, is there.
    Component {
        id: stageLedes
        Item {
            width: parent ? parent.width : 0
            height: loadedLede.status === Loader.Ready ? loadedLede.height : ledeSkeleton.height
            Loader {
                id: ledeSkeleton
                width: parent.width
                active: loadedLede.status !== Loader.Ready
                sourceComponent: HeroLedeSkeleton {
                    title: screen.title
                    wide: true
                }
            }
            LaterLoader {
                id: loadedLede
                width: parent.width
                active: st.loaded && screen.framesShown >= 1
                sourceComponent: HeroLede {
                    record: screen.record
                    state: st
                    wide: true
                    showActions: false
                }
            }
        }
    }

    Component {
        id: boxHero
        Item {
            objectName: "compactHero"
            width: parent ? parent.width : 0
            height: width * 9 / 16
            RoundedClip {
                anchors.fill: parent
                radius: 24
                squareTop: true
                surround: AppColors.background
                Loader {
                    anchors.fill: parent
                    sourceComponent: heroPicture
                }
            }
        }
    }

    Component {
        id: details
        Column {
            width: parent ? parent.width : 0
            HeroLede {
                visible: !screen.wide
                width: parent.width
                record: screen.record
                state: st
                wide: false
                showActions: true
            }
            DetailActions {
                visible: screen.wide
                width: Math.min(parent.width, 576)
                state: st
                record: screen.record
            }
            Item {
                width: 1
                height: screen.record.isSeries ? 40 : 0
            }
            Loader {
                objectName: "detailGuideSlot"
                width: parent.width
                active: !!screen.record.isSeries
                visible: active
                sourceComponent: screen.wide ? desktopGuide : compactGuide
            }
            // Below the fold: made between frames once the top of the page
            // shows, so the record's arrival never holds up a frame for long.
            LaterLoader {
                objectName: "detailSections"
                width: parent.width
                sourceComponent: detailSections
            }
        }
    }

    Component {
        id: detailSections
        Column {
            width: parent ? parent.width : 0
            DetailMeta {
                width: parent.width
                rows: screen.record.metaRows || []
            }
            DetailCredits {
                width: parent.width
                record: screen.record
                state: st
                wide: screen.wide
            }
            Item {
                width: 1
                height: (screen.record.ratingSources || []).length > 0 ? 40 : 0
            }
            RatingsStrip {
                width: parent.width
                sources: screen.record.ratingSources || []
                summary: screen.record.ratingsSummary || ""
            }
            Item { width: 1; height: 40 }
            DetailReviews {
                width: parent.width
                state: st
                wide: screen.wide
            }
            Item { width: 1; height: 64 }
            MoreLikeThis {
                width: parent.width
                state: st
            }
            Item { width: 1; height: 32 }
        }
    }

    Component {
        id: desktopGuide
        DesktopEpisodeGuide {
            contentId: screen.record.contentId
            title: screen.record.title || ""
            seasonCount: screen.record.seasonNumber || 0
            episodeCount: screen.record.episodeCount || 0
            page: st
        }
    }

    Component {
        id: compactGuide
        EpisodeGuideSection {
            record: screen.record
            page: st
        }
    }

    Component {
        id: errorView
        DetailError {
            width: parent ? parent.width : 0
            onRetry: st.retry()
        }
    }

    Component {
        id: skeletonBody
        DetailSkeleton {
            width: parent ? parent.width : 0
            title: screen.title
            stage: screen.stageMode
            wide: screen.wide
        }
    }
}
