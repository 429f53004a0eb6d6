#pragma once

#include <cstddef>
#include <string>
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
};

/// A plain in-memory line list, for the command-line run and tests.
class TStringLineList : public TLineList {
public:
    void Clear() override { FLines.clear(); ++FUpdates; }
    void AppendLines(std::vector<std::string>&& lines) override {
        if (FLines.empty())
            FLines = std::move(lines);
        else
            FLines.insert(FLines.end(), std::make_move_iterator(lines.begin()),
                          std::make_move_iterator(lines.end()));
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
