import QtQuick
import Quorvane

// The reusable title-list page (see collection_screen.h); pages with a
// header of their own set `header`.
RailExpandScreen {
    objectName: "collectionScreen"
}
