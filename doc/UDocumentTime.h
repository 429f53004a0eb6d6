#pragma once

#include "text/ULineTime.h"
#include "text/UTimeInput.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TBackgroundRunner;
class TDocument;

/// Where Go to Time took the view: the first line at or after the time asked for.
struct TTimeFound {
    std::int64_t Line = 0;      ///< 1-based file line
    std::int64_t Offset = 0;    ///< byte offset where it starts
    std::int64_t Time = 0;      ///< its time (milliseconds, as TLineTimeParser counts them)
    std::int64_t Target = 0;    ///< the time asked for, in the same units
    bool TimesOfDay = false;    ///< the file's times are times of day
    bool TimesGoBack = false;   ///< the lines read showed times going back: see FindLineAtTime
    std::int64_t BytesRead = 0; ///< bytes of the file the search read
};

/// The times of the document's lines: the file's time format, and Go to Time run on a runner
/// of its own (one search at a time; a new one, Cancel or the document's end stops the one
/// under way). Signals come on the document's thread.
class TDocumentTime : public QObject {
    Q_OBJECT

public:
    explicit TDocumentTime(TDocument& document);
    ~TDocumentTime() override;

    /// The file's time format, recognised from its first lines the first time it is asked for
    /// (a read of TimeSampleBytes at most); no format when the file cannot be read.
    const TLineTimeParser& Parser();
    /// The file was replaced or rewritten: its format is recognised again when next asked for.
    void Forget();

    /// Looks for the first line at or after the time typed, in the background. reference: the
    /// time of the line the user is at, whose date a time of day takes (without one, the file's
    /// first time's). The line is numbered through the document's line index when it has one.
    void GoToTime(const TTimeInput& input, std::optional<std::int64_t> reference);
    /// Stops the search under way, if any: it looks at its cancel between its probes and the
    /// pieces of its forward reads, and this returns once it stopped. No signal of its end
    /// comes. Whether there was one.
    bool Cancel();
    bool Searching() const;
    /// Runs on the search's thread before it reads, under its read control (a test holds a
    /// search there until it is cancelled); empty for none.
    void SetSearchHook(std::function<void()> hook) { FSearchHook = std::move(hook); }

signals:
    /// A search started to run in the background (true), or ended, was cancelled or replaced
    /// (false).
    void SearchingChanged(bool searching);
    void TimeFound(const TTimeFound& found);
    /// No line is at or after the time, or the time could not be worked out: why, in a sentence.
    void TimeNotFound(const QString& why);
    /// The file could not be read: the message names it and the reason.
    void TimeFailed(const QString& message);

private:
    TDocument& FDocument;
    std::optional<TLineTimeParser> FParser;
    TBackgroundRunner* FRunner = nullptr;
    std::function<void()> FSearchHook;
};
