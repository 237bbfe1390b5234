import QtQuick
import Quorvane

// The mark of an activity verb: a play triangle (watched), a star (rated), a
// speech bubble (reviewed), a person with a plus (new follower), a group of
// three (circle joins), an upward chevron (upvotes), two sparkles (anything
// else).
AppIcon {
    id: root
    // "play", "star", "review", "follow", "people", "upvote" or "sparkles".
    property string mark: "sparkles"

    strokeWidth: 2
    icon: {
        switch (mark) {
        case "play":
            return [["path", {d: "M8 5.8C8 5.1 8.8 4.6 9.4 5L18.2 11.2C18.7 11.6 18.7 12.4 18.2 12.8L9.4 19C8.8 19.4 8 18.9 8 18.2Z", stroke: "currentColor", strokeLinejoin: "round"}]]
        case "star":
            return [["path", {d: "M12 3.5L14.6 8.8L20.4 9.6L16.2 13.7L17.2 19.5L12 16.8L6.8 19.5L7.8 13.7L3.6 9.6L9.4 8.8Z", stroke: "currentColor", strokeLinejoin: "round"}]]
        case "review":
            return [["path", {d: "M5 4.5H19C19.6 4.5 20 4.9 20 5.5V15C20 15.6 19.6 16 19 16H11L7 19.5V16H5C4.4 16 4 15.6 4 15V5.5C4 4.9 4.4 4.5 5 4.5Z", stroke: "currentColor", strokeLinejoin: "round"}],
                    ["path", {d: "M8 8.8H16M8 12H13", stroke: "currentColor", strokeLinecap: "round"}]]
        case "follow":
            return [["circle", {cx: "10", cy: "8", r: "3.5", stroke: "currentColor"}],
                    ["path", {d: "M3.5 19.5C4.3 16.2 6.9 14.5 10 14.5C13.1 14.5 15.7 16.2 16.5 19.5", stroke: "currentColor", strokeLinecap: "round"}],
                    ["path", {d: "M19.5 7.5V13.5M16.5 10.5H22.5", stroke: "currentColor", strokeLinecap: "round"}]]
        case "people":
            return "people"
        case "upvote":
            return [["path", {d: "M6 15L12 9L18 15", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
        }
        return [["path", {d: "M9 3.5L10.6 7.9L15 9.5L10.6 11.1L9 15.5L7.4 11.1L3 9.5L7.4 7.9Z", stroke: "currentColor", strokeLinejoin: "round"}],
                ["path", {d: "M17.5 13.5L18.4 15.6L20.5 16.5L18.4 17.4L17.5 19.5L16.6 17.4L14.5 16.5L16.6 15.6Z", stroke: "currentColor", strokeLinejoin: "round"}]]
    }
}
