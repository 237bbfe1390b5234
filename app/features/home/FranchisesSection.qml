import QtQuick
import Quorvane

// "Featured Franchises": the heading and a rail of franchise cards.
Column {
    id: root
    property HomeScreenState homeState
    readonly property var franchises: homeState ? homeState.franchises : []
    width: parent ? parent.width : 0

    RailHeading {
        width: root.width
        title: "Featured Franchises"
        chevron: true
        tap: function () { root.homeState.openFranchises() }
    }
    Item { width: 1; height: 14 }
    RailNote {
        visible: root.franchises.length === 0
        width: root.width
        text: "No franchises featured today."
    }
    ListView {
        objectName: "franchisesRail"
        visible: root.franchises.length > 0
        width: root.width
        height: 132
        orientation: ListView.Horizontal
        leftMargin: 16
        rightMargin: 16
        model: root.franchises
        delegate: Item {
            required property int index
            required property var modelData
            width: 334
            height: 132
            FranchiseCard {
                width: 320
                franchise: modelData
                onTapped: root.homeState.openFranchise(index)
            }
        }
    }
}
