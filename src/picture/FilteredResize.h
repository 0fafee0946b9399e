#pragma once

#include "Resample.h"

// Resizes the whole source picture onto the whole target picture with a
// Lanczos-3 filter, one pass per direction. When shrinking, the filter is
// stretched to the reduction, so every source pixel counts and a pattern finer
// than the target can hold (hatching, screentone) turns into its mean grey
// instead of a moiré; when enlarging it interpolates from three pixels on each
// side. Values are gamma-encoded as stored, the way print scans are made. The
// source is only read; the pictures must not overlap, and both must have a
// size of at least 1 x 1.
void FilteredResize(const SRgbImage& source, const SRgbImage& target);

// The whole factor a picture of sourceWidth x sourceHeight is shrunk by (the
// mean of each factor x factor block) before it is filtered to its target's
// size: the largest that still leaves the filter a reduction of at least 2, so
// the filter, not the blocks, decides what is seen; 1 when none does. The
// blocks cost one addition per source byte, the filter some dozens.
int ShrinkFactor(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// Shrinks source in place by ShrinkFactor for a target of width x height and
// answers the picture left in its first bytes (source itself when the factor
// is 1), ready for FilteredResize.
SRgbImage ShrinkForFilter(const SRgbImage& source, int width, int height);
