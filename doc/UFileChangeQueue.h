#pragma once

#include "text/UFileStamp.h"

#include <optional>

/// A change of an open file, from one stamp of its path to a later one.
struct TQueuedChange {
    TFileChange Change = TFileChange::None;
    TFileStamp Before;
    TFileStamp Now;
};

/// The changes of a file that came while they could not be shown (a read was under way),
/// merged into the one change that brings what is shown up to the file as it is now.
///
/// Merge rules: the merged change runs from the first change's Before to the last one's Now.
/// A shrink, a rewrite or a replacement wins over growth (a file truncated and written past
/// its old size is not "grown": the lines before are not the ones shown), a replacement over
/// a shrink, and the file gone last wins over everything; a file back after it was gone is
/// opened anew whatever came after. None is never queued. Plain data: no thread of its own.
class TFileChangeQueue {
public:
    void Push(const TQueuedChange& change);
    bool Empty() const { return !FChange.has_value(); }
    /// The merged change, taken out of the queue (nullopt when none is queued).
    std::optional<TQueuedChange> Take();
    void Clear() { FChange.reset(); }

private:
    std::optional<TQueuedChange> FChange;
};
