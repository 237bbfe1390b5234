import QtQuick

// Stroke icons of the player's controls, on the 24 x 24 grid of AppIcon
// (one instance per controls layer).
QtObject {
    readonly property var back: [["path", {d: "M15 5L8 12L15 19", stroke: "currentColor"}]]
    readonly property var fit: [["path", {d: "M4 9V4H9M15 4H20V9M20 15V20H15M9 20H4V15", stroke: "currentColor"}]]
    readonly property var pip: [["rect", {x: "3", y: "5", width: "18", height: "14", rx: "2", stroke: "currentColor"}],
                                ["rect", {x: "12", y: "11", width: "7", height: "6", rx: "1", stroke: "currentColor"}]]
    readonly property var moon: [["path", {d: "M20 14.5A8 8 0 1 1 9.5 4A6.5 6.5 0 0 0 20 14.5Z", stroke: "currentColor"}]]
    readonly property var fullscreen: [["path", {d: "M4 9V4H9M15 4H20V9M20 15V20H15M9 20H4V15", stroke: "currentColor"}],
                                       ["path", {d: "M9 9L4 4M15 9L20 4M15 15L20 20M9 15L4 20", stroke: "currentColor"}]]
    readonly property var keyboard: [["rect", {x: "2.5", y: "6", width: "19", height: "12", rx: "2", stroke: "currentColor"}],
                                     ["path", {d: "M6 10H7M10 10H11M14 10H15M18 10H18.5M8 14H16", stroke: "currentColor"}]]
    readonly property var lockOpen: [["rect", {x: "5", y: "11", width: "14", height: "9", rx: "2", stroke: "currentColor"}],
                                     ["path", {d: "M8 11V8A4 4 0 0 1 15.5 6", stroke: "currentColor"}]]
    readonly property var lockClosed: [["rect", {x: "5", y: "11", width: "14", height: "9", rx: "2", stroke: "currentColor"}],
                                       ["path", {d: "M8 11V8A4 4 0 0 1 16 8V11", stroke: "currentColor"}]]
    readonly property var play: [["path", {d: "M8 5.5V18.5L18.5 12Z", stroke: "currentColor", fill: "currentColor"}]]
    readonly property var pause: [["path", {d: "M8 5V19M16 5V19", stroke: "currentColor", strokeWidth: "3"}]]
    readonly property var back10: [["path", {d: "M4 12A8 8 0 1 0 6.5 6.2M4 3.5V7.5H8", stroke: "currentColor"}],
                                   ["path", {d: "M9.5 10L10.5 9.5V15M13 10.5A1.5 1.5 0 0 1 16 10.5V13.5A1.5 1.5 0 0 1 13 13.5Z", stroke: "currentColor", strokeWidth: "1.4"}]]
    readonly property var forward10: [["path", {d: "M20 12A8 8 0 1 1 17.5 6.2M20 3.5V7.5H16", stroke: "currentColor"}],
                                      ["path", {d: "M8.5 10L9.5 9.5V15M12 10.5A1.5 1.5 0 0 1 15 10.5V13.5A1.5 1.5 0 0 1 12 13.5Z", stroke: "currentColor", strokeWidth: "1.4"}]]
    readonly property var gear: [["circle", {cx: "12", cy: "12", r: "3", stroke: "currentColor"}],
                                 ["path", {d: "M12 3V5M12 19V21M3 12H5M19 12H21M5.6 5.6L7 7M17 17L18.4 18.4M5.6 18.4L7 17M17 7L18.4 5.6", stroke: "currentColor"}]]
    readonly property var gauge: [["path", {d: "M4 16A8 8 0 1 1 20 16", stroke: "currentColor"}],
                                  ["path", {d: "M12 16L16 10", stroke: "currentColor"}]]
    readonly property var pages: [["rect", {x: "4", y: "7", width: "13", height: "13", rx: "2", stroke: "currentColor"}],
                                  ["path", {d: "M8 4H18A2 2 0 0 1 20 6V16", stroke: "currentColor"}]]
    readonly property var captions: [["rect", {x: "3", y: "5", width: "18", height: "14", rx: "2", stroke: "currentColor"}],
                                     ["path", {d: "M10.5 10.5A2 2 0 1 0 10.5 13.5M17 10.5A2 2 0 1 0 17 13.5", stroke: "currentColor"}]]
    readonly property var chevronLeft: [["path", {d: "M15 6L9 12L15 18", stroke: "currentColor"}]]
    readonly property var chevronRight: [["path", {d: "M9 6L15 12L9 18", stroke: "currentColor"}]]
    readonly property var speakerMuted: [["path", {d: "M4 9H8L13 5V19L8 15H4Z", stroke: "currentColor"}],
                                         ["path", {d: "M16.5 9.5L21 14M21 9.5L16.5 14", stroke: "currentColor"}]]
    readonly property var speakerLow: [["path", {d: "M4 9H8L13 5V19L8 15H4Z", stroke: "currentColor"}],
                                       ["path", {d: "M16 9A4 4 0 0 1 16 15", stroke: "currentColor"}]]
    readonly property var speakerHigh: [["path", {d: "M4 9H8L13 5V19L8 15H4Z", stroke: "currentColor"}],
                                        ["path", {d: "M16 9A4 4 0 0 1 16 15M18.5 6.5A8 8 0 0 1 18.5 17.5", stroke: "currentColor"}]]
    readonly property var fastForward: [["path", {d: "M4 6L12 12L4 18ZM12 6L20 12L12 18Z", stroke: "currentColor", fill: "currentColor"}]]

    // The speaker of a level: crossed at most 0.001, one wave below 0.45.
    function speaker(level) {
        if (level <= 0.001)
            return speakerMuted
        return level < 0.45 ? speakerLow : speakerHigh
    }
}
