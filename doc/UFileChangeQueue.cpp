#include "doc/UFileChangeQueue.h"

namespace {

// How much of what is shown a change leaves valid, least first: the stronger of two merged
// changes decides what must be read again.
int Strength(TFileChange change) {
    switch (change) {
    case TFileChange::None:
        return 0;
    case TFileChange::Grown:
        return 1;
    case TFileChange::Rewritten:
        return 2;
    case TFileChange::Shrunk:
        return 3;
    case TFileChange::Replaced:
        return 4;
    case TFileChange::Back:
        return 5;
    case TFileChange::Gone:
        return 6;
    }
    return 0;
}

} // namespace

void TFileChangeQueue::Push(const TQueuedChange& change) {
    if (change.Change == TFileChange::None)
        return;
    if (!FChange) {
        FChange = change;
        return;
    }
    TFileChange merged =
        Strength(change.Change) > Strength(FChange->Change) ? change.Change : FChange->Change;
    // Gone is told only while the path names nothing; once a file is there again it is opened
    // anew, whatever it was before.
    if (FChange->Change == TFileChange::Gone && change.Change != TFileChange::Gone)
        merged = TFileChange::Back;
    if (change.Change == TFileChange::Gone)
        merged = TFileChange::Gone;
    FChange = TQueuedChange{merged, FChange->Before, change.Now};
}

std::optional<TQueuedChange> TFileChangeQueue::Take() {
    std::optional<TQueuedChange> taken = std::move(FChange);
    FChange.reset();
    return taken;
}
