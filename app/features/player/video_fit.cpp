/*
 * Turns a fit mode into the rectangle the picture takes on the page. videoFitRect() takes the
 * mode's fixed aspect or else the video's own, asks videoBoxFitFor() whether to contain, cover or
 * fill, then matches one side to the page and derives the other. The functions keep no state.
 */
#include "video_fit.h"

#include <algorithm>

namespace qv {

QString videoFitLabel(VideoFit fit)
{
    switch (fit) {
    case VideoFit::best: return QStringLiteral("Best");
    case VideoFit::fit: return QStringLiteral("Fit");
    case VideoFit::fill: return QStringLiteral("Fill");
    case VideoFit::stretch: return QStringLiteral("Stretch");
    case VideoFit::wide: return QStringLiteral("16:9");
    case VideoFit::classic: return QStringLiteral("4:3");
    case VideoFit::cinema: return QStringLiteral("2.39:1");
    }
    return {};
}

VideoFit nextVideoFit(VideoFit fit)
{
    // Steps through the enum by number, so cinema must stay the last value; a mode added after it
    // would never be reached.
    return fit == VideoFit::cinema ? VideoFit::best : VideoFit(int(fit) + 1);
}

std::optional<double> videoFitAspect(VideoFit fit)
{
    switch (fit) {
    case VideoFit::wide: return 16.0 / 9.0;
    case VideoFit::classic: return 4.0 / 3.0;
    case VideoFit::cinema: return 2.39;
    default: return std::nullopt;
    }
}

VideoBoxFit videoBoxFitFor(VideoFit fit, std::optional<double> viewAspect, std::optional<double> videoAspect)
{
    switch (fit) {
    case VideoFit::fill: return VideoBoxFit::cover;
    case VideoFit::stretch: return VideoBoxFit::fill;
    case VideoFit::best: {
        if (!viewAspect || !videoAspect || !(*viewAspect > 0) || !(*videoAspect > 0))
            return VideoBoxFit::contain;
        // Smaller over larger stays at or below 1 whichever is wider. A page of 1.78 and a video
        // of 1.85 give 0.96 and cover; a video of 2.39 gives 0.74 and is contained.
        const double ratio = std::min(*viewAspect, *videoAspect) / std::max(*viewAspect, *videoAspect);
        return ratio >= 0.95 ? VideoBoxFit::cover : VideoBoxFit::contain;
    }
    default: return VideoBoxFit::contain;
    }
}

QRectF videoFitRect(VideoFit fit, double pageWidth, double pageHeight, std::optional<double> videoAspect)
{
    const QRectF page(0, 0, pageWidth, pageHeight);
    const std::optional<double> aspect = videoFitAspect(fit) ? videoFitAspect(fit) : videoAspect;
    const std::optional<double> viewAspect =
        pageHeight > 0 ? std::optional<double>(pageWidth / pageHeight) : std::nullopt;
    const VideoBoxFit box = videoBoxFitFor(fit, viewAspect, videoAspect);
    if (box == VideoBoxFit::fill || !aspect || !(*aspect > 0) || !viewAspect)
        return page;
    const bool wider = *aspect > *viewAspect;
    // contain: the wider side meets the page; cover: the narrower one does.
    const bool matchWidth = box == VideoBoxFit::contain ? wider : !wider;
    // On a 1600 x 900 page a contained 4:3 picture is not wider, so the height is kept: 900 * 4/3
    // = 1200 wide, starting at x = 200. When covering, the offset can be negative.
    const double w = matchWidth ? pageWidth : pageHeight * *aspect;
    const double h = matchWidth ? pageWidth / *aspect : pageHeight;
    return QRectF((pageWidth - w) / 2, (pageHeight - h) / 2, w, h);
}

} // namespace qv
