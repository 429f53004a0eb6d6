#pragma once

#include "text/UTimeline.h"

#include <QObject>
#include <QString>

#include <memory>

class TDocument;

/// The timeline of a document's lines (TTimeline): each line's time (its own, or that of the
/// line above it) and level counted over the whole file by the document's line index scan as
/// it goes (no read of its own), kept with the index, and continued with it as a followed file
/// grows. Lines before the first one with a time are not counted. While a scan runs the
/// timeline is that of the part scanned. Views show Timeline() and repaint on Changed.
class TDocumentTimeline : public QObject {
    Q_OBJECT

public:
    explicit TDocumentTimeline(TDocument& document);
    ~TDocumentTimeline() override;

    /// Makes sure the file is, or is being, indexed (once per Forget), unless its index is
    /// known; a file whose lines have no time has no timeline (Timeline() stays null).
    void Ensure();
    /// The file changed (replaced, rewritten): the timeline goes, and comes again with the
    /// file's next index.
    void Forget();

    /// The timeline made, or null (no index yet, or the file's lines have no time).
    std::shared_ptr<const TTimeline> Timeline() const { return FTimeline; }
    bool TimesOfDay() const { return FTimesOfDay; }
    /// The index scan that counts it runs.
    bool Counting() const;
    /// Why the last scan failed; empty when it did not.
    const QString& Error() const { return FError; }

signals:
    /// Timeline() changed: made, grown, or forgotten.
    void Changed();

private:
    /// Takes the timeline of the document's latest index.
    void TakeFromIndex();

    TDocument& FDocument;
    std::shared_ptr<const TTimeline> FTimeline;
    bool FTimesOfDay = false;
    bool FAsked = false; // the index was asked for since the last Forget
    QString FError;
};
