#pragma once

#include "ui/UViewPlace.h"
#include "ui/UViewRequest.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;
class TDocument;
class TMergedLines;
struct TMergedTimeline;
class TMergedSearch;
class TMergedFilter;

/// One open file of the window: its document and what the window showed of it when another
/// tab was chosen, so that coming back shows the same lines the same way. The document stays
/// open behind its tab (its index, searches, filter, marks and watcher go on); only the
/// window's controls and views are shared by the tabs and given to the one shown.
///
/// Line numbers are 1-based file lines; 0 means none was known.
struct TFileTab {
    /// The file's document; null for a merged view, whose documents are MergedDocuments.
    std::unique_ptr<TDocument> Document;
    /// A merged view: its files' documents (rotated parts of one log one after the other),
    /// each file's input (0-based: one log, or the parts of one), and the merged lines once
    /// every file is indexed (null before).
    std::vector<std::unique_ptr<TDocument>> MergedDocuments;
    std::vector<int> MergedInputs;
    /// The files the merge was asked for (each with its rotated parts), as given.
    std::vector<std::string> MergeGiven;
    std::unique_ptr<TMergedLines> Merged;
    /// The merged view's timeline, made of its files' once they are merged (null before, and
    /// when their lines have no time).
    std::shared_ptr<const TMergedTimeline> MergedTimeline;
    /// The merged view's Find All, made by its first one.
    std::unique_ptr<TMergedSearch> MergedSearch;
    /// The merged view's filter, made with the merged lines.
    std::unique_ptr<TMergedFilter> MergedFilter;
    bool IsMerge() const { return !MergedDocuments.empty(); }
    /// The path as opened, its bytes as the system gave them.
    std::string Path;
    /// The controls' wishes for this file (word wrap is the window's, not the tab's).
    TViewRequest Request;
    /// "Form Line" and "Show Lines" as last chosen, which a lower count may have clamped.
    std::int32_t StartFromWanted = 1;
    std::int32_t ShowLinesWanted = 100;
    /// The file line at the top of the view, and whether the view showed the last line.
    std::int64_t TopLine = 0;
    /// The place of the window's view ("Begin To End", "End To Begin"), read anew when shown.
    TViewPlace Place;
    /// "Whole File" showed the lines the filter leaves.
    bool FilterShown = false;
    /// The find bar's pattern for this file, and whether the bar was open.
    QString FindPattern;
    bool FindBarOpen = false;
    /// The file is followed and grew while its tab was not shown.
    bool Grew = false;
    /// The receiver of the document's signals while the tab is not shown: deleting it ends
    /// those connections.
    std::unique_ptr<QObject> BackgroundWiring;

    TFileTab();
    TFileTab(TFileTab&&) noexcept;
    TFileTab& operator=(TFileTab&&) noexcept;
    ~TFileTab();
};
