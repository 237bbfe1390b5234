import QtQuick
import Quorvane

// Reads the download preferences; draws nothing on the desktop.
Item {
    objectName: "downloadNetworkCard"
    width: 0
    height: 0

    DownloadNetworkCardState { id: networkModel }
    Component.onCompleted: networkModel.start()
}
