import QtQuick
import Quorvane

// The round face of a circle, a member or a person: the picture when its
// address is a web address (http or https), else, and while a picture fails,
// the initial on the placeholder disc in the heading font, bold, at 0.42 of
// the diameter, in the muted colour. A picture still loading is an empty disc.
RoundAvatar {
    id: face
    property string image
    url: face.image
    discColor: AppColors.placeholder
    initialColor: AppColors.muted
    initialFont: AppTypography.headStyle(face.size * 0.42, {weight: 700}).font
}
