#pragma once

// The Lanczos-3 reduction written straight from its definition, in double
// precision, for tests and benchmarks to measure the viewer's filter against.

#include <cmath>
#include <vector>

inline double Lanczos3(double x)
{
    if (x == 0)
        return 1;
    if (std::fabs(x) >= 3)
        return 0;
    return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

// The weight of every source position for target position i: the filter
// centred at (i + 0.5) x scale, stretched by the reduction, positions outside
// the picture left out and the rest summing to 1.
inline std::vector<double> LanczosWeights(int i, int sourceSide, int targetSide)
{
    const double scale = double(sourceSide) / targetSide;
    const double stretch = scale > 1 ? scale : 1;
    std::vector<double> weights(sourceSide);
    double sum = 0;
    for (int x = 0; x < sourceSide; ++x)
        sum += weights[x] = Lanczos3((x + 0.5 - (i + 0.5) * scale) / stretch);
    for (double& w : weights)
        w /= sum;
    return weights;
}
