#pragma once

#include "text/ULineFilter.h"
#include "text/ULineSet.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TBackgroundRunner;
class TDocument;
class TFilterScan;

/// The filter of one document: its rules and the lines they show, found by a scan of the
/// whole file on the document's thread's runner. The lines found so far are taken every
/// SnapshotInterval ms while the scan goes on, and once FirstSnapshotDelay ms after it starts
/// (so that the first rows show at once), so that a view shows rows as they are found;
/// views only show Lines() and repaint on LinesChanged.
///
/// Lines are the file's 1-based line numbers (TLineSet).
class TDocumentFilter : public QObject {
    Q_OBJECT

public:
    static constexpr int SnapshotInterval = 100;
    static constexpr int FirstSnapshotDelay = 20;

    explicit TDocumentFilter(TDocument& document);
    ~TDocumentFilter() override;

    const TFilterRules& Rules() const { return FRules; }
    /// Takes new rules and scans the file for them (a scan under way stops). Raises
    /// EPatternError for a pattern that cannot be compiled; the rules stay as they were then.
    void SetRules(const TFilterRules& rules);
    /// Scans the file again for the rules (it changed).
    void Refresh();
    /// The file grew: when a line ended where the scan read to, the scan goes on from there
    /// (lines appended that pass appear), else it starts again. A scan under way looks again
    /// once it is done.
    void FileGrown();
    /// The rules leave some lines out (a rule counts, or a level is hidden).
    bool Active() const { return !FRules.PassesEverything(); }

    /// Whether the lines are filtered as a view that hides their terminal escape sequences
    /// shows them (TFilterRules::WithoutEscapes), their levels looked for so too: on by
    /// default, as the views show them. A change scans the file again (and looks for its
    /// levels again, when it was asked to).
    void SetEscapesHidden(bool hidden);
    bool EscapesHidden() const { return FEscapesHidden; }

    /// The lines shown so far: all of them once Scanning() is false.
    const TLineSet& Lines() const { return FLines; }
    bool Scanning() const;
    /// Percent of the file scanned while Scanning().
    int Percent() const;
    /// Stops the scan; the lines found stay.
    void Stop();

    /// Bytes at the file's start looked at for the levels its lines name (4 MiB).
    static constexpr std::int64_t LevelSampleBytes = 4 * 1024 * 1024;
    /// Looks, in the background, for the levels the lines at the file's start name:
    /// LevelsFound tells them.
    void FindLevels();
    /// The levels found (none before LevelsFound, or in a file that names none).
    const std::vector<TLineLevel>& Levels() const { return FLevels; }
    /// The file's lines by the level they name (TLineFilter::LevelCounts), counted by the last
    /// scan that read to the end of a file whose levels were found; nothing before one did.
    const std::optional<TLineFilter::TLevelCounts>& LevelCounts() const { return FLevelCounts; }

signals:
    /// Lines() changed, or the scan moved on.
    void LinesChanged();
    /// SetRules took new rules.
    void RulesChanged();
    /// The scan ended: done, stopped, or failed (Error() says why).
    void Finished();
    void LevelsFound();

public:
    /// Why the last scan failed; empty when it did not.
    const QString& Error() const { return FError; }

private:
    /// Scans the whole file for the rules; the lines shown stay until the scan is done when
    /// asked (the marks changed: most rows stay as they are).
    void Start(bool keepShown = false);
    /// The marks changed: shown by the rules, they are scanned for again.
    void MarksChanged();
    /// Runs the scan from the byte offset on (0: the whole file, the lines forgotten first).
    void Run(std::int64_t from, bool keepShown = false);
    void TakeSnapshot();
    /// The rules as the scan reads them: the rules given, the escapes hidden or not.
    TFilterRules ScannedRules(const TFilterRules& rules) const;

    TDocument& FDocument;
    TFilterRules FRules;
    TLineSet FLines;
    std::shared_ptr<TFilterScan> FScan;
    TBackgroundRunner* FRunner = nullptr;
    TBackgroundRunner* FLevelRunner = nullptr;
    std::vector<TLineLevel> FLevels;
    std::optional<TLineFilter::TLevelCounts> FLevelCounts;
    QTimer* FSnapshotTimer = nullptr;
    QString FError;
    // The file grew while the scan ran.
    bool FGrewWhileScanning = false;
    bool FEscapesHidden = true;
    bool FLevelsAsked = false; // FindLevels was called
};
