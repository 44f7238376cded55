#pragma once

#include <array>
#include <span>

#include "core/frame.h"
#include "core/pixel_rect.h"

// Where the picture of a shot lies inside the video's frame: films put into a wider or narrower
// file carry bars (black, or one flat colour) above and below (letterbox), beside (pillarbox) or
// all round. Each analysed frame leaves a few numbers a side (how deep the flat band at each edge
// reaches, and its colour), and a shot's picture area is what lies inside the bands that stay
// flat, of one colour, over all of its frames.

namespace autoframe {

// The flat band along one side of a picture: how many lines (rows for the top and bottom,
// columns for the sides) from that edge inward are near-uniform and of the edge line's colour.
struct EdgeBand {
    int depth = 0;
    std::array<int, 3> colour{};  // the edge line's mean B, G, R
    friend bool operator==(const EdgeBand&, const EdgeBand&) = default;
};

// The bands along the four sides of one picture.
struct EdgeBands {
    Size picture;
    EdgeBand top, bottom, left, right;
    friend bool operator==(const EdgeBands&, const EdgeBands&) = default;
};

// The four bands of a frame. A line is flat when its pixels differ from the line's mean colour
// by at most 3 levels on average (compression noise in black bars stays below 1) and no more
// than 1 % of them by over 24; it belongs to the band while its mean stays within 10 levels of
// the edge line's, channel by channel.
EdgeBands edgeBandsOf(const Frame& frame);

// The source pixels that a band of `depth` lines covers, in a frame of `lines` lines along a side
// of `side` source pixels: taken to reach one line further (where bar and picture meet, video
// blends their lines); 0 without a band.
inline double bandPixels(int depth, int side, int lines) {
    return depth > 0 ? (depth + 1) * double(side) / lines : 0;
}

// The picture area of a shot from the bands of its frames (all of one size: the analysis's frames,
// which may be the source scaled down), in pixels of the upright source `picture`: inside the
// bands every frame has, of one colour over the shot. A band is taken to reach one line of the
// frame further (where bar and picture meet, video blends their lines). Bars come in pairs, as
// bars put round a picture to fit it in a frame do: both opposite sides' bars are as deep as the
// shallower of their bands (a dark band along one side, a picture gliding off one edge or a night
// sky above dark ground are no bars), and at least 1 % of the side (2 pixels at least). Along an
// axis without bars the area spans the whole side; with bars its corner and its far edge are
// moved inward to even pixels (4:2:0 video's colour starts on even pixels). The whole picture when
// there are no frames, or when what is left would be less than a quarter of a side (a shot of one
// flat colour is all band; a small logo on black is no film).
PixelRect pictureArea(std::span<const EdgeBands> frames, Size picture);

// True when `area` is the whole of `picture`.
inline bool wholePicture(const PixelRect& area, Size picture) {
    return area.x == 0 && area.y == 0 && area.width == picture.width &&
           area.height == picture.height;
}

}  // namespace autoframe
