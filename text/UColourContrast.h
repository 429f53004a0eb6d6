#pragma once

#include "text/ULineStyle.h"

// Contrast of text against its background as WCAG 2 measures it: relative luminance of sRGB
// colours, and the ratio (L1 + 0.05) / (L2 + 0.05) of the lighter to the darker, from 1 to 21.

/// AA for normal text.
inline constexpr double ReadableContrast = 4.5;

/// Relative luminance, 0 (black) to 1 (white).
double RelativeLuminance(TRgb colour);
/// The contrast ratio of two colours, 1 to 21, the same either way round.
double ContrastRatio(TRgb a, TRgb b);
/// Whether a background counts as dark: its luminance is below that of a mid grey, so that
/// light text reads better on it than dark text.
bool IsDarkBackground(TRgb background);
/// The colour with its hue kept, made darker (on a light background) or lighter (on a dark one)
/// step by step until its contrast against the background reaches ratio; black or white when
/// no step reaches it.
TRgb WithContrast(TRgb colour, TRgb background, double ratio = ReadableContrast);
