/*
 * Turns the words into one state table and runs text through it a byte at a time. The constructor
 * maps bytes to columns, grows a trie over those columns, then fills the trie's empty slots, so
 * that a search never steps back in the text. Both searches start in state 0 and take one table
 * step per byte; the length stored for the state reached turns a match's end into its start.
 */
#include "text/UMultiLiteralSearch.h"

#include <algorithm>
#include <queue>

namespace {

unsigned char Fold(unsigned char c, bool ignoreCase) {
    return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

} // namespace

TMultiLiteralFinder::TMultiLiteralFinder(const std::vector<std::string>& words,
                                         bool ignoreAsciiCase)
    : FClassOf(256, 0) {
    // Bytes that occur in no word share column 0; each other (folded) byte gets its own.
    std::vector<std::uint8_t> column(256, 0);
    FClassCount = 1;
    for (const std::string& word : words)
        for (const char c : word) {
            const unsigned char folded = Fold(static_cast<unsigned char>(c), ignoreAsciiCase);
            // Column numbers must fit in a byte. If all 256 values occur, the last one stays in
            // column 0, alone there since no value is absent.
            if (column[folded] == 0 && FClassCount < 256)
                column[folded] = static_cast<std::uint8_t>(FClassCount++);
        }
    // Case folding ends up in this map, so neither the trie nor the searches fold again.
    for (int b = 0; b < 256; ++b)
        FClassOf[static_cast<std::size_t>(b)] =
            column[Fold(static_cast<unsigned char>(b), ignoreAsciiCase)];

    // The trie; 0 is the root, and 0 in a child slot means "none yet".
    std::vector<std::uint32_t> depth(1, 0);
    FNext.assign(FClassCount, 0);
    FLongest.assign(1, 0);
    for (const std::string& word : words) {
        std::uint32_t state = 0;
        for (const char c : word) {
            const std::size_t slot = state * FClassCount + FClassOf[static_cast<unsigned char>(c)];
            if (FNext[slot] == 0) {
                const auto created = static_cast<std::uint32_t>(FLongest.size());
                FNext[slot] = created;
                FLongest.push_back(0);
                depth.push_back(depth[state] + 1);
                FNext.resize(FNext.size() + FClassCount, 0);
            }
            state = FNext[state * FClassCount + FClassOf[static_cast<unsigned char>(c)]];
        }
        FLongest[state] = static_cast<std::uint32_t>(word.size());
        FLongestWord = std::max(FLongestWord, word.size());
    }

    // Failure links turned into a full table, breadth first: a missing child of a state is
    // the child of its failure state.
    std::vector<std::uint32_t> fail(FLongest.size(), 0);
    std::queue<std::uint32_t> pending;
    // The root's children keep 0 as their failure state; in the loop below each would become its
    // own.
    for (std::size_t k = 0; k < FClassCount; ++k)
        if (const std::uint32_t child = FNext[k]; child != 0)
            pending.push(child);
    while (!pending.empty()) {
        const std::uint32_t state = pending.front();
        pending.pop();
        // A state also ends what its failure state ends: with "he" and "shed", the state for "she"
        // has no word of its own and takes length 2 from "he".
        FLongest[state] = std::max(FLongest[state], FLongest[fail[state]]);
        for (std::size_t k = 0; k < FClassCount; ++k) {
            std::uint32_t& child = FNext[state * FClassCount + k];
            // The failure state is nearer the root, so breadth-first order has already completed
            // its row.
            const std::uint32_t viaFail = FNext[fail[state] * FClassCount + k];
            if (child != 0) {
                fail[child] = viaFail;
                pending.push(child);
            } else {
                child = viaFail;
            }
        }
    }
}

TMultiLiteralFinder::TFound TMultiLiteralFinder::FindFirstEnding(const char* data,
                                                                 std::size_t size) const {
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < size; ++i) {
        state = Next(state, static_cast<unsigned char>(data[i]));
        if (FLongest[state] != 0)
            return {i + 1 - FLongest[state], FLongest[state]};
    }
    return {std::string::npos, 0};
}

TMultiLiteralFinder::TFound TMultiLiteralFinder::FindLeftmost(std::string_view text,
                                                              std::size_t from) const {
    // A first hit is not final, since a longer word ending later may start earlier: for "bc" and
    // "abcd" in "abcd", i = 2 gives start 1, then i = 3 gives start 0.
    TFound best{std::string::npos, 0};
    std::uint32_t state = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        // No match ending further on can start before the best one.
        if (best.Start != std::string::npos && i >= best.Start + FLongestWord)
            break;
        state = Next(state, static_cast<unsigned char>(text[i]));
        const std::uint32_t length = FLongest[state];
        if (length == 0)
            continue;
        // The longest string ending here starts leftmost of those ending here.
        const std::size_t start = i + 1 - length;
        if (best.Start == std::string::npos || start < best.Start ||
            (start == best.Start && length > best.Length))
            best = {start, length};
    }
    return best;
}
