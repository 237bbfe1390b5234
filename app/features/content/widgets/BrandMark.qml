import QtQuick
import QtQuick.Shapes

// The brand mark of an outside rating source.
Item {
    id: root
    property string logo
    readonly property var plates: ({
        imdb: {text: "IMDb", fill: "#F5C518", color: "black", size: 9.5, side: 5},
        tmdb: {text: "TMDB", fill: "#01B4E4", color: "white", size: 8.5, side: 4},
        mal: {text: "MAL", fill: "#2E51A2", color: "white", size: 9, side: 5},
        mdl: {text: "MDL", fill: "#1B4E8A", color: "white", size: 9, side: 5}
    })
    readonly property var plate: plates[logo]

    width: plate ? plateText.implicitWidth + 2 * plate.side : (logo === "letterboxd" ? 22 : (logo === "rt" ? 15 : 16))
    height: plate ? 16 : (logo === "letterboxd" ? 12 : (logo === "rt" ? 15 : 16))

    Rectangle {
        visible: !!root.plate
        anchors.fill: parent
        radius: 3
        color: root.plate ? root.plate.fill : "transparent"
        Text {
            id: plateText
            anchors.centerIn: parent
            text: root.plate ? root.plate.text : ""
            color: root.plate ? root.plate.color : "black"
            font.pixelSize: root.plate ? root.plate.size : 9
            font.weight: Font.DemiBold
        }
    }
    Item {
        visible: root.logo === "letterboxd"
        anchors.fill: parent
        Repeater {
            model: [["#FF8000", 6], ["#00E054", 12], ["#40BCF4", 18]]
            delegate: Rectangle {
                readonly property real k: root.width / 24
                x: (modelData[1] - 5.5) * k
                y: (6 - 5.5) * k
                width: 11 * k
                height: 11 * k
                radius: width / 2
                color: modelData[0]
            }
        }
    }
    Shape {
        visible: root.logo === "rt"
        anchors.fill: parent
        scale: root.width / 24
        transformOrigin: Item.TopLeft
        ShapePath {
            fillColor: "#FA320A"
            strokeColor: "transparent"
            PathAngleArc { centerX: 12; centerY: 14; radiusX: 9; radiusY: 9; startAngle: 0; sweepAngle: 360 }
        }
        ShapePath {
            fillColor: "#00912D"
            strokeColor: "transparent"
            PathSvg { path: "M12 5c-1.8-1.6-4-1.8-5.6-1.2c1.1 0.2 2 0.8 2.5 1.7C7 5.2 5.6 5.8 4.9 7c1.3-0.6 2.9-0.5 4.2 0.2C10 7.7 11 8 12 8C13 8 14 7.7 14.9 7.2c1.3-0.7 2.9-0.8 4.2-0.2c-0.7-1.2-2.1-1.8-4-1.5c0.5-0.9 1.4-1.5 2.5-1.7C16 3.2 13.8 3.4 12 5Z" }
        }
    }
    Rectangle {
        visible: root.logo === "metacritic"
        width: 16
        height: 16
        radius: 8
        color: "#001C35"
        border.width: 1.3
        border.color: "#FFCC33"
        Text {
            anchors.centerIn: parent
            text: "m"
            color: "white"
            font.pixelSize: 10
            font.weight: Font.ExtraBold
        }
    }
}
