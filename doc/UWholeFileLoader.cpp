#include "doc/UWholeFileLoader.h"

#include "doc/UDocument.h"
#include "text/ULineIndex.h"
#include "text/UTextFile.h"

TWholeFileLoader::TWholeFileLoader(QObject* parent) : QObject(parent) {}

TWholeFileLoader::~TWholeFileLoader() {
    Close();
}

const std::string& TWholeFileLoader::FileName() const {
    static const std::string none;
    return FDocument ? FDocument->Path() : none;
}

void TWholeFileLoader::Open(TDocument& document) {
    // Opened first, so that a file that cannot be read leaves everything as it was.
    auto starts = std::make_unique<TIndexLineStarts>();
    auto lines = std::make_unique<TWholeFileLines>(document.Path(), *starts);
    Close();
    FDocument = &document;
    FStarts = std::move(starts);
    FLines = std::move(lines);
    // Told while the view paints: passed on once the paint is over.
    FLines->SetReadErrorHandler([this](const std::string& message) {
        const QString text = QString::fromStdString(message);
        QMetaObject::invokeMethod(
            this, [this, text] { emit Failed(text); }, Qt::QueuedConnection);
    });
    // An index known already (kept from an earlier run, or made for the count) shows the
    // whole file at once; one of the file's earlier bytes is continued from where it ended.
    document.EnsureIndex();
    // An index kept from an earlier run may have told another encoding than the lines took.
    if (FLines->Encoding() != EncodingFromName(document.EncodingName()))
        FLines->ReadIn(document.EncodingName());
    FConnections.push_back(
        connect(&document, &TDocument::EncodingFound, this, &TWholeFileLoader::EncodingChanged));
    FConnections.push_back(connect(&document, &TDocument::IndexChanged, this, [this] {
        TakeDocumentIndex();
        emit LinesChanged();
    }));
    FConnections.push_back(
        connect(&document, &TDocument::Indexed, this, &TWholeFileLoader::Indexed));
    FConnections.push_back(
        connect(&document, &TDocument::IndexFailed, this, &TWholeFileLoader::Failed));
    TakeDocumentIndex();
    emit LinesChanged();
    if (!document.Indexing())
        emit Indexed();
}

void TWholeFileLoader::Close() {
    for (const QMetaObject::Connection& connection : FConnections)
        disconnect(connection);
    FConnections.clear();
    FLines.reset();
    FStarts.reset();
    FDocument = nullptr;
    FForgetOnSnapshot = false;
}

std::int64_t TWholeFileLoader::LineCount() const {
    return FLines ? static_cast<std::int64_t>(FLines->Count()) : 0;
}

bool TWholeFileLoader::Indexing() const {
    return FDocument && FDocument->Indexing();
}

double TWholeFileLoader::Progress() const {
    if (!FDocument)
        return 0.0;
    return FLines ? FDocument->IndexProgress() : 0.0;
}

void TWholeFileLoader::TakeDocumentIndex() {
    if (!FDocument || !FLines)
        return;
    std::shared_ptr<const TLineIndex> index = FDocument->Index();
    if (index && index != FStarts->Index())
        TakeIndex(std::move(index));
}

void TWholeFileLoader::TakeIndex(std::shared_ptr<const TLineIndex> index) {
    // A scan asked to continue the index of a file that the path no longer names started
    // anew: no line read from the old file may stay.
    const std::shared_ptr<const TLineIndex>& before = FStarts->Index();
    // So did a scan from the start (the file shrank or was rewritten): its index covers less
    // than the one shown.
    const bool anotherFile = before && (!before->Stamp().SameFile(index->Stamp()) ||
                                        index->IndexedBytes() < before->IndexedBytes());
    FStarts->SetIndex(std::move(index));
    FLines->Refresh(FForgetOnSnapshot || anotherFile);
    FForgetOnSnapshot = false;
}

void TWholeFileLoader::Refresh() {
    if (!FLines || !FDocument)
        return;
    if (FDocument->Indexing()) {
        FDocument->EnsureIndex(); // looks again once the scan under way is done
        return;
    }
    const std::shared_ptr<const TLineIndex>& index = FStarts->Index();
    if (!index)
        return;
    const TFileStamp& indexed = index->Stamp();
    const TFileChange change = ClassifyChange(indexed, TFileStamp::Of(FDocument->Path()));
    // Looked at as a change of the file itself: it is gone only for the watcher.
    FileChanged(change == TFileChange::Back ? TFileChange::Replaced : change);
}

void TWholeFileLoader::EncodingChanged() {
    if (!FLines || !FDocument)
        return;
    FLines->ReadIn(FDocument->EncodingName());
    emit LinesChanged();
}

void TWholeFileLoader::FileChanged(TFileChange change) {
    if (!FLines || !FDocument)
        return;
    switch (change) {
    case TFileChange::None:
    case TFileChange::Gone:
        return;
    case TFileChange::Grown:
        FDocument->EnsureIndex(); // continued from where the index ended
        return;
    case TFileChange::Shrunk:
    case TFileChange::Rewritten:
    case TFileChange::Replaced:
    case TFileChange::Back:
        break;
    }
    // Shrunk or another file: every line is read again once the new scan has some.
    FDocument->ForgetIndex();
    FStarts->SetIndex(nullptr);
    FForgetOnSnapshot = true;
    try {
        FLines->Refresh(true);
    } catch (const EFileError& error) {
        emit Failed(QString::fromStdString(error.what()));
        return;
    }
    emit LinesChanged();
    FDocument->EnsureIndex();
}
