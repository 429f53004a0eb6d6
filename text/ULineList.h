#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A list of lines that a window of a file is loaded into: the views adapt it.
/// Lines are UTF-8 without their terminators.
class TLineList {
public:
    virtual ~TLineList() = default;
    /// Removes every line.
    virtual void Clear() = 0;
    /// Appends the lines, in order, after those held, as one update of the list.
    virtual void AppendLines(std::vector<std::string>&& lines) = 0;
    /// Number of lines held.
    virtual std::size_t Count() const = 0;
    /// The most characters of one line the list shows, or 0 when it shows lines whole.
    /// A loader may hand it longer lines already cut (see CutLongLine), so that a window of
    /// very long lines does not have to be held whole on its way to a view that cuts them.
    virtual std::size_t MaxLineCharacters() const { return 0; }

    /// A list that copies each line as it comes says so: a loader then hands it lines one at a
    /// time (AppendLine, valid only during the call), ends the update with EndAppend, and on a
    /// failure takes back what it appended with TruncateTo, so that a window of a million lines
    /// costs no million strings of their own. Such a list must show lines whole.
    virtual bool CopiesLinesAsTheyCome() const { return false; }
    virtual void AppendLine(std::string_view /*line*/) {}
    /// The lines appended since the last update are one update of the list.
    virtual void EndAppend() {}
    /// Drops the lines after the first count, appended since the last update (no update
    /// announces it).
    virtual void TruncateTo(std::size_t /*count*/) {}
};

/// Moves the lines to the end of to (the whole vector when to is empty).
inline void AppendMovedLines(std::vector<std::string>& to, std::vector<std::string>&& lines) {
    if (to.empty())
        to = std::move(lines);
    else
        to.insert(to.end(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
}

/// A plain in-memory line list, for the command-line run and tests.
class TStringLineList : public TLineList {
public:
    void Clear() override {
        FLines.clear();
        ++FUpdates;
    }
    void AppendLines(std::vector<std::string>&& lines) override {
        AppendMovedLines(FLines, std::move(lines));
        ++FUpdates;
    }
    std::size_t Count() const override { return FLines.size(); }
    const std::vector<std::string>& Lines() const { return FLines; }
    /// Number of Clear and AppendLines calls so far.
    int Updates() const { return FUpdates; }

private:
    std::vector<std::string> FLines;
    int FUpdates = 0;
};

/// Holds the lines a loader hands out on a worker thread until the GUI thread gives them to a
/// view: it cuts lines as the view will (MaxLineCharacters).
class THandOverLines : public TLineList {
public:
    explicit THandOverLines(std::size_t maxLineCharacters = 0)
        : FMaxLineCharacters(maxLineCharacters) {}
    void Clear() override { FLines.clear(); }
    void AppendLines(std::vector<std::string>&& lines) override {
        AppendMovedLines(FLines, std::move(lines));
    }
    /// The lines held, not yet taken.
    std::size_t Count() const override { return FLines.size(); }
    std::size_t MaxLineCharacters() const override { return FMaxLineCharacters; }
    /// Hands the lines over and forgets them.
    std::vector<std::string> Take() {
        return std::exchange(FLines, {});
    }

private:
    std::vector<std::string> FLines;
    std::size_t FMaxLineCharacters;
};
