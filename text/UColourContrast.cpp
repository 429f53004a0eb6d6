#include "text/UColourContrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(TRgb colour) {
    return 0.2126 * Linear(RedOf(colour)) + 0.7152 * Linear(GreenOf(colour)) +
           0.0722 * Linear(BlueOf(colour));
}

double ContrastRatio(TRgb a, TRgb b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkBackground(TRgb background) {
    // The luminance at which black and white text have the same contrast.
    return RelativeLuminance(background) < 0.179;
}

TRgb WithContrast(TRgb colour, TRgb background, double ratio) {
    const bool darken = !IsDarkBackground(background);
    const TRgb end = darken ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
    // Steps of 1/32 of the way to black or white: the hue stays until the last steps.
    for (int step = 0; step <= 32; ++step) {
        auto mix = [&](int from, int to) {
            return static_cast<int>(std::lround(from + (to - from) * step / 32.0));
        };
        const TRgb mixed = Rgb(mix(RedOf(colour), RedOf(end)), mix(GreenOf(colour), GreenOf(end)),
                               mix(BlueOf(colour), BlueOf(end)));
        if (ContrastRatio(mixed, background) >= ratio)
            return mixed;
    }
    return end;
}
