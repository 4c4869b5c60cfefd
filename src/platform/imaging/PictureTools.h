#pragma once

#include <QImage>
#include <QRect>

// Whole-picture operations for photos of products: finding the product on a plain background, and
// bringing a picture down to a largest side. Pure functions of their arguments, safe on any thread.
namespace platform::imaging {

// The smallest rectangle holding every pixel whose colour differs from the background by more than
// tolerance in some channel (0..255). The background colour is the per-channel median of the pixels on
// the picture's outer edge, so a product touching one edge does not change it. A picture with no
// uniform border (or one where nothing differs) gives its whole rectangle; a null picture an empty one.
// A coarse pass over a grid of samples finds the box, which is then refined on the full pixels near its
// edges; a detail thinner than the grid's step that lies wholly outside the box may be missed.
QRect trimBorder(const QImage& picture, int tolerance);

// The picture reduced so that its larger side is largestSide, keeping the proportions (the smaller side
// rounded, at least 1). Halves with smooth filtering while more than twice too large, then a last smooth
// step, so every output pixel averages the pixels it covers. A picture already small enough, or a
// largestSide of 0 or less, comes back unchanged.
QImage reduceToLargestSide(const QImage& picture, int largestSide);

} // namespace platform::imaging
