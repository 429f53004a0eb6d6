#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class TBackgroundRunner;
class TDocument;

/// Saves the lines a document's view shows to a new file, on a background runner of its own:
/// the lines its filter leaves, or every line (WriteChosenLines does the writing). A filter
/// whose scan still runs is waited for, so that what is saved is every line the filter shows
/// once done, not the part found so far.
///
/// One save at a time; a child of the document, it goes with it (a save under way is
/// cancelled then, leaving no file). Counts of lines are 64-bit.
class TShownLinesSaver : public QObject {
    Q_OBJECT

public:
    /// The document's saver, made the first time it is asked for.
    static TShownLinesSaver& Of(TDocument& document);

    explicit TShownLinesSaver(TDocument& document);
    ~TShownLinesSaver() override;

    /// Starts saving to target (a path in the system's bytes): the lines the filter shows when
    /// `filtered` and the filter leaves some out, else every line. A save under way is
    /// cancelled first. Writing over the open file is refused at once (Failed, before Save
    /// returns). A save that ends within the runner's wait ends inside Save.
    void Save(const std::string& target, bool filtered);
    /// Starts saving the marked lines (the document's marks as they are now) to target, as
    /// Save does.
    void SaveMarked(const std::string& target);
    /// Stops the save under way; its partial file is removed (Cancelled).
    void Cancel();
    bool Running() const;
    /// The filter's scan is waited for.
    bool WaitingForFilter() const { return FWaiting; }
    /// Percent done while Running(): of the filter's scan while waiting for it, else of the
    /// file written.
    int Percent() const;
    /// How long the runner waits for a save before it leaves it to go on on its own.
    void SetWaitLimit(std::chrono::milliseconds limit);

signals:
    /// The save moved on (a few times a second).
    void Progress();
    /// Every line asked for was written: `lines` of them to target.
    void Saved(qint64 lines, const QString& target);
    /// Nothing was saved: the message says why (the target was the open file, or could not
    /// be written, or the file could not be read).
    void Failed(const QString& message);
    void Cancelled();

private:
    /// Which lines a save writes.
    enum class TSaved { Every, Shown, Marked };
    /// Starts a save of those lines, waiting for the filter's scan for the lines it shows.
    void Start(const std::string& target, TSaved saved);
    void Write();

    TDocument& FDocument;
    TBackgroundRunner* FRunner = nullptr;
    std::string FTarget;
    TSaved FSaved = TSaved::Every;
    bool FWaiting = false;
};
