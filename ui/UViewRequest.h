#pragma once

#include <cstdint>

/// How the window reads its file: the load type list's items, in their order.
enum class TLoadMode { BeginToEnd, EndToBegin, WholeFile };

/// The load type list's items, by TLoadMode.
inline constexpr const char* LoadModeNames[] = {"Begin To End", "End To Begin", "Whole File"};

/// What the user last asked the window to show, as the controls said it when they changed.
/// The window reads its wishes here, never back from a control: a control can be hidden,
/// clamped or half edited while a read runs, and what was read stays what was asked for.
/// Line numbers are 1-based; counts are lines.
struct TViewRequest {
    TLoadMode Mode = TLoadMode::BeginToEnd;
    /// The tail buffer size chosen: an index into TailBufferSizes.
    int BufferSizeIndex = 0;
    /// "Form Line": the first line of the next "Begin To End" window.
    std::int32_t StartLine = 1;
    /// "Show Lines": the lines of the next window.
    std::int32_t ShowLines = 100;
    /// The lines More adds.
    std::int32_t MoreLines = 100;
    bool Following = false;
    bool WordWrap = true;
};
