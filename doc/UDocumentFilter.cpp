#include "doc/UDocumentFilter.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "text/UFileAccess.h"
#include "text/UFilterScan.h"
#include "text/UReadControl.h"

#include <QTimer>

#include <chrono>

TDocumentFilter::TDocumentFilter(TDocument& document) : QObject(&document), FDocument(document) {
    FRunner = new TBackgroundRunner(this);
    FRunner->setObjectName("FilterRunner");
    FRunner->SetWaitLimit(std::chrono::milliseconds(0));
    FSnapshotTimer = new QTimer(this);
    FSnapshotTimer->setInterval(SnapshotInterval);
    connect(FSnapshotTimer, &QTimer::timeout, this, &TDocumentFilter::TakeSnapshot);
}

TDocumentFilter::~TDocumentFilter() {
    FRunner->Discard();
}

void TDocumentFilter::SetRules(const TFilterRules& rules) {
    // Compiled once here, so that a bad pattern is told before anything changes.
    auto scan = std::make_shared<TFilterScan>(FDocument.Path(), rules);
    FRules = rules;
    Stop();
    FScan = std::move(scan);
    Start();
}

void TDocumentFilter::Refresh() {
    if (Active())
        SetRules(FRules);
}

bool TDocumentFilter::Scanning() const {
    return FRunner->Running();
}

int TDocumentFilter::Percent() const {
    return FRunner->Percent();
}

void TDocumentFilter::Stop() {
    if (!FRunner->Running())
        return;
    FRunner->Cancel(); // its finish tells the end
}

void TDocumentFilter::Start() {
    FError.clear();
    FLines = TLineSet();
    emit LinesChanged();
    if (!Active())
        return; // every line shows: nothing to scan
    std::int64_t size = 1;
    try {
        size = std::max<std::int64_t>(1, GetFileSize(FDocument.Path()));
    } catch (const std::exception&) {
    }
    const std::shared_ptr<TFilterScan> scan = FScan;
    FRunner->Start(
        "Filtering", size, [scan] { scan->Run(); },
        [this, scan](std::exception_ptr error) {
            FSnapshotTimer->stop();
            FLines = scan->Snapshot();
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const EReadCancelled&) {
                } catch (const std::exception& failure) {
                    FError = QString::fromStdString(failure.what());
                }
            }
            emit LinesChanged();
            emit Finished();
        });
    if (FRunner->Running())
        FSnapshotTimer->start();
}

void TDocumentFilter::TakeSnapshot() {
    if (!FScan || !FRunner->Running())
        return;
    FLines = FScan->Snapshot();
    emit LinesChanged();
}
