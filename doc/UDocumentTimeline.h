#pragma once

#include "text/UTimeline.h"

#include <QObject>
#include <QString>

#include <memory>

class TBackgroundRunner;
class TDocument;

/// The timeline of a document's lines (TTimeline): each line's time (its own, or that of the
/// line above it) and level counted over the whole file, by a read of the file on a runner of
/// its own once asked for. Lines before the first one with a time are not counted. Views show
/// Timeline() and repaint on Changed.
class TDocumentTimeline : public QObject {
    Q_OBJECT

public:
    explicit TDocumentTimeline(TDocument& document);
    ~TDocumentTimeline() override;

    /// Reads the file for its timeline, unless one is being made or was made of it; a file
    /// whose lines have no time has none (Timeline() stays null).
    void Ensure();
    /// The file changed (replaced, rewritten, grown): the timeline is made again when next
    /// ensured.
    void Forget();

    /// The timeline made, or null (not yet, or the file's lines have no time).
    std::shared_ptr<const TTimeline> Timeline() const { return FTimeline; }
    bool TimesOfDay() const { return FTimesOfDay; }
    bool Counting() const;
    /// Why the last count failed; empty when it did not.
    const QString& Error() const { return FError; }

signals:
    /// Timeline() changed: made, or forgotten.
    void Changed();

private:
    TDocument& FDocument;
    TBackgroundRunner* FRunner = nullptr;
    std::shared_ptr<const TTimeline> FTimeline;
    bool FTimesOfDay = false;
    bool FMade = false; // counted (with or without a timeline) since the last Forget
    QString FError;
};
