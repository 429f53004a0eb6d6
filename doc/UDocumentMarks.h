#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

/// The marks of one document: the file lines the user marked to come back to. Marks are file
/// lines, not rows of a view, so a mark stays on its line whatever the filter shows.
///
/// Lines are the file's 1-based line numbers; Lines() rises, none twice.
class TDocumentMarks : public QObject {
    Q_OBJECT

public:
    explicit TDocumentMarks(QObject* parent = nullptr);

    const std::vector<std::int64_t>& Lines() const { return FLines; }
    bool Empty() const { return FLines.empty(); }
    bool Contains(std::int64_t line) const;
    /// Marks the line, or unmarks it when it was marked; returns whether it is marked now.
    /// Lines below 1 are no lines: nothing changes (false).
    bool Toggle(std::int64_t line);
    /// Takes marks as a whole (kept from an earlier run): sorted, lines below 1 and twice
    /// given dropped.
    void SetLines(std::vector<std::int64_t> lines);
    void Clear();

    /// Where Next Mark (forward) or Previous Mark goes from the file line `from`: the nearest
    /// mark after it (before it), among the marks `shown` accepts (all when empty), else round
    /// the file's end to the first (last) one; 0 when no mark is shown.
    struct TStep {
        std::int64_t Line = 0;
        bool Wrapped = false; ///< went round the file's end (or start)
    };
    TStep Step(std::int64_t from, bool forward,
               const std::function<bool(std::int64_t line)>& shown = {}) const;

signals:
    /// The marks changed.
    void Changed();

private:
    std::vector<std::int64_t> FLines;
};
