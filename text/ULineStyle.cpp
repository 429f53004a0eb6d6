/*
 * Keeps a line's styles as layers in the order added and merges them on demand into disjoint
 * spans, leaving the layers as they are.
 */
#include "text/ULineStyle.h"

#include <algorithm>

TTextStyle TTextStyle::Under(const TTextStyle& over) const {
    TTextStyle merged = *this;
    if (over.Fore)
        merged.Fore = over.Fore;
    if (over.Back)
        merged.Back = over.Back;
    merged.Bold = Bold || over.Bold;
    merged.Underline = Underline || over.Underline;
    merged.Dim = Dim || over.Dim;
    return merged;
}

void TLineStyle::Clear() {
    FLayers.clear();
    RowBack.reset();
}

void TLineStyle::Add(std::size_t begin, std::size_t end, const TTextStyle& style) {
    // Flatten relies on this: a kept layer has two distinct edges, so edges.size() - 1 is at least
    // 1 there.
    if (begin >= end || style.IsPlain())
        return;
    FLayers.push_back({begin, end, style});
}

std::vector<TStyleSpan> TLineStyle::Flatten() const {
    std::vector<TStyleSpan> flat;
    if (FLayers.empty())
        return flat;
    // Segments between every place a layer begins or ends; each layer then styles the run of
    // segments it covers, in the order the layers were added.
    std::vector<std::size_t> edges;
    edges.reserve(FLayers.size() * 2);
    for (const TStyleSpan& layer : FLayers) {
        edges.push_back(layer.Begin);
        edges.push_back(layer.End);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Segment i covers [edges[i], edges[i + 1]): layers [0, 10) and [4, 6) give edges 0, 4, 6, 10
    // and three segments, the second styled by both.
    std::vector<TTextStyle> segments(edges.size() - 1);
    for (const TStyleSpan& layer : FLayers) {
        // Both searches find an exact match, since each layer's ends are among the edges.
        auto first = std::lower_bound(edges.begin(), edges.end(), layer.Begin) - edges.begin();
        const auto end = std::lower_bound(edges.begin(), edges.end(), layer.End) - edges.begin();
        for (; first < end; ++first)
            segments[first] = segments[first].Under(layer.Style);
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].IsPlain())
            continue;
        // Plain segments were skipped above, so the End test keeps equal styles on both sides of a
        // gap apart.
        if (!flat.empty() && flat.back().End == edges[i] && flat.back().Style == segments[i])
            flat.back().End = edges[i + 1];
        else
            flat.push_back({edges[i], edges[i + 1], segments[i]});
    }
    return flat;
}
