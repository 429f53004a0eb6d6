#include "ui/UFileTab.h"

#include "doc/UDocument.h"
#include "doc/UMergedFilter.h"
#include "doc/UMergedLines.h"
#include "doc/UMergedSearch.h"

#include <QObject>

TFileTab::TFileTab() = default;
TFileTab::TFileTab(TFileTab&&) noexcept = default;
TFileTab& TFileTab::operator=(TFileTab&&) noexcept = default;

TFileTab::~TFileTab() {
    // The connections go before the document whose signals they carry.
    BackgroundWiring.reset();
    MergedSearch.reset(); // it searches the merged lines' documents
    MergedFilter.reset(); // it filters them
    Merged.reset();       // it reads the documents
    MergedDocuments.clear();
    Document.reset();
}
