#include "doc/UDocumentTimeline.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "doc/UDocumentTime.h"
#include "text/UBlockTextReader.h"
#include "text/UFileAccess.h"
#include "text/ULineLevel.h"
#include "text/UReadControl.h"

#include <chrono>

TDocumentTimeline::TDocumentTimeline(TDocument& document)
    : QObject(&document), FDocument(document) {
    FRunner = new TBackgroundRunner(this);
    FRunner->setObjectName("TimelineRunner");
    FRunner->SetWaitLimit(std::chrono::milliseconds(0));
}

TDocumentTimeline::~TDocumentTimeline() {
    FRunner->Discard();
}

bool TDocumentTimeline::Counting() const {
    return FRunner->Running();
}

void TDocumentTimeline::Forget() {
    FRunner->Discard();
    FMade = false;
    if (FTimeline) {
        FTimeline.reset();
        emit Changed();
    }
}

void TDocumentTimeline::Ensure() {
    if (FMade || FRunner->Running())
        return;
    const TLineTimeParser parser = FDocument.Time().Parser();
    if (parser.Format() == TTimeFormat::None) {
        FMade = true;
        return;
    }
    std::int64_t size = 1;
    try {
        size = std::max<std::int64_t>(1, GetFileSize(FDocument.Path()));
    } catch (const std::exception&) {
    }
    auto made = std::make_shared<TTimeline>();
    FRunner->Start(
        "Counting lines over time", size,
        [made, parser, path = FDocument.Path()] {
            TBlockTextReader reader;
            reader.OpenBlockwise(path);
            reader.Rewind();
            TLineTimeWalker walker(parser);
            std::int64_t line = 0;
            while (reader.HasNextLine()) {
                reader.NextLine();
                ++line;
                const std::string_view text = reader.CurrentLineView();
                if (const std::optional<std::int64_t> time = walker.Next(text))
                    made->Add(*time, LevelOfLine(text), line);
            }
        },
        [this, made, timesOfDay = parser.IsTimeOfDay()](std::exception_ptr error) {
            const TJobEnd end = TJobEnd::Of(error);
            if (end.Cancelled)
                return;
            FError = end.Failure;
            FMade = true;
            FTimeline = !end.Done() || made->Empty() ? nullptr : made;
            FTimesOfDay = timesOfDay;
            emit Changed();
        });
}
