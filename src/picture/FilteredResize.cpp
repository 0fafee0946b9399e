#include "FilteredResize.h"

#include "BlockShrinker.h"
#include "FilterPasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Lanczos-3: the sinc windowed by a sinc three times as wide.
constexpr double kLobes = 3.0;

// The filter at x, given s = sin(pi x / 3): sin(pi x) is 3s - 4s^3.
double Lanczos(double x, double s)
{
    if (x == 0.0)
        return 1.0;
    if (std::fabs(x) >= kLobes)
        return 0.0;
    return (3.0 - 4.0 * s * s) * s * s * kLobes / (M_PI * M_PI * x * x);
}

// The filter's centre for target position i lies at (i + 0.5) x scale in the
// source, both pictures' edges at 0. Shrinking widens the filter by the
// reduction. Near an edge the taps that would fall outside are left out and
// the rest weighted up, so an edge is neither darkened nor mirrored. Rounding
// the weights to fixed point leaves their sum off by a little, which the
// largest takes up, so a flat picture stays exactly flat.
SFilterTaps MakeTaps(int sourceSide, int targetSide)
{
    const double scale = static_cast<double>(sourceSide) / targetSide;
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    SFilterTaps taps;
    // The source positions whose centres lie within the support on either
    // side: never more than twice the support, rounded up.
    taps.taps = std::min(static_cast<int>(std::ceil(2 * support)), sourceSide);
    taps.stride = (taps.taps + kTapGroup - 1) / kTapGroup * kTapGroup;
    taps.first.resize(targetSide);
    taps.weights.assign(static_cast<size_t>(targetSide) * taps.stride, 0);
    std::vector<double> weights(taps.taps);
    constexpr double kOne = 1 << kWeightBits;
    // The taps of one position lie a step apart, so each tap's sine follows
    // from the one before by the angle-sum formulas with the step's sine and
    // cosine: two library calls a position instead of one a tap, which were
    // most of the cost of the weights.
    const double step = M_PI / (kLobes * stretch);
    const double stepSin = std::sin(step);
    const double stepCos = std::cos(step);
    for (int i = 0; i < targetSide; ++i) {
        const double centre = (i + 0.5) * scale;
        int from = std::max(static_cast<int>(std::floor(centre - support + 0.5)), 0);
        const int to = std::min(static_cast<int>(std::floor(centre + support + 0.5)), sourceSide);
        from = std::max(std::min(from, to - taps.taps), 0);
        const int count = std::min(taps.taps, to - from);
        double sum = 0.0;
        double sine = std::sin((from + 0.5 - centre) * step);
        double cosine = std::cos((from + 0.5 - centre) * step);
        for (int k = 0; k < count; ++k) {
            weights[k] = Lanczos((from + k + 0.5 - centre) / stretch, sine);
            sum += weights[k];
            const double turned = sine * stepCos + cosine * stepSin;
            cosine = cosine * stepCos - sine * stepSin;
            sine = turned;
        }
        taps.first[i] = from;
        int16_t* out = &taps.weights[static_cast<size_t>(i) * taps.stride];
        int total = 0;
        int largest = 0;
        for (int k = 0; k < count; ++k) {
            const long weight = std::lround(weights[k] / sum * kOne);
            out[k] = static_cast<int16_t>(std::min(std::max(weight, -32767L), 32767L));
            total += out[k];
            if (out[k] > out[largest])
                largest = k;
        }
        out[largest] = static_cast<int16_t>(out[largest] + (1 << kWeightBits) - total);
    }
    return taps;
}

// The weights of target rows j and next over the source rows that either
// reads, from j's first, laid out as SumRows reads them: each row's own
// weights where it reads, zeros elsewhere and up to an even count. Answers
// how many source rows that is.
int PairRows(const SFilterTaps& rows, int j, int next, std::vector<int16_t>& weights)
{
    const int offset = rows.first[next] - rows.first[j];
    const int span = offset + rows.taps;
    const int padded = span + span % 2;
    weights.assign(static_cast<size_t>(padded) * 2, 0);
    const auto own = [&rows](int i) { return rows.weights.begin() + static_cast<ptrdiff_t>(i) * rows.stride; };
    std::copy(own(j), own(j) + rows.taps, weights.begin());
    std::copy(own(next), own(next) + rows.taps, weights.begin() + padded + offset);
    return span;
}

}  // namespace

// The vertical pass runs first, over whole source rows, which vectorises well
// and leaves the horizontal pass only the target's rows. Target rows are
// taken two at a time (the last one twice when they are odd).
void FilteredResize(const SRgbImage& source, const SRgbImage& target)
{
    const SFilterTaps rows = MakeTaps(source.height, target.height);
    const SFilterTaps columns = MakeTaps(source.width, target.width);
    const size_t stride = static_cast<size_t>(source.width) * 3;
    std::vector<int16_t> summed(stride * 2);
    int16_t* const pair[2] = {summed.data(), summed.data() + stride};
    const size_t planeStride = static_cast<size_t>(source.width) + kTapGroup;
    std::vector<int16_t> planes(planeStride * 3, 0);
    std::vector<int16_t> weights;
    for (int j = 0; j < target.height; j += 2) {
        const int next = std::min(j + 1, target.height - 1);
        const int span = PairRows(rows, j, next, weights);
        const int16_t* const pairWeights[2] = {weights.data(), weights.data() + weights.size() / 2};
        SumRows(source.data + static_cast<size_t>(rows.first[j]) * stride, stride, pairWeights, span, pair,
                static_cast<int>(stride));
        for (int k = 0; k <= next - j; ++k) {
            SplitColours(pair[k], source.width, planes.data(), planeStride);
            SumColumns(planes.data(), planeStride, columns,
                       target.data + static_cast<size_t>(j + k) * target.width * 3, target.width);
        }
    }
}

int ShrinkFactor(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    const int factor = std::min(sourceWidth / (2 * targetWidth), sourceHeight / (2 * targetHeight));
    return std::min(std::max(factor, 1), CBlockShrinker::kMaxFactor);
}

SRgbImage ShrinkForFilter(const SRgbImage& source, int width, int height)
{
    const int factor = ShrinkFactor(source.width, source.height, width, height);
    if (factor == 1)
        return source;
    ShrinkRgb(source, factor, source.data);
    return {source.data, CBlockShrinker::ShrunkSide(source.width, factor),
            CBlockShrinker::ShrunkSide(source.height, factor)};
}
