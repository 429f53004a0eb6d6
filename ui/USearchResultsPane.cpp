#include "ui/USearchResultsPane.h"

#include "doc/UDisplayColumns.h"
#include "text/UEscapeSequences.h"
#include "ui/USynGutterMergedFile.h"
#include "ui/editor/UStyledCells.h"

#include "text/ULineAtOffset.h"
#include "ui/editor/UEditorView.h"
#include "ui/editor/UStyledCells.h"
#include "ui/editor/UStyledRow.h"
#include "ui/editor/UTextDrawer.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCache>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Bytes of a line read for its row: the match and some text around it.
constexpr std::size_t RowContext = 160;
constexpr std::size_t RowReadLimit = 1 << 20;
constexpr int CachedRows = 4096;
constexpr int MatchRole = Qt::UserRole;
constexpr int LineRole = Qt::UserRole + 1;
constexpr int InputRole = Qt::UserRole + 2; // a hit of several files': its file's input
constexpr int FileNameRole = Qt::UserRole + 3;

// Numbers are written as the file information in the status bar writes its count: digits
// only, whatever the desktop's language.
QString Count(std::int64_t value) {
    return QString::number(value);
}

// A row: the line, cut to show its match with some text before and after it.
struct TRowText {
    QString Text;       // as shown, escape sequences left out when hidden
    int MatchStart = 0; // characters of Text
    int MatchLength = 0;
    // What the row is drawn from: the line's bytes up to the row's end, from its start when
    // the line is of usual length (so that its colours are those of the whole line), else from
    // the row's start. Offsets are bytes of Bytes.
    std::string Bytes;
    std::size_t From = 0; // where the row's text starts
    std::size_t MatchBegin = 0;
    std::size_t MatchEnd = 0;
    bool CutBefore = false;
    bool CutAfter = false;
    bool Failed = false; // Text says why the line could not be read
};

// The text shown of a part of a line, as characters.
QString ShownPart(std::string_view part, bool hideEscapes) {
    std::string room;
    const std::string_view shown = hideEscapes ? ShownText(part, room) : part;
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// withoutEscapes: the match is in bytes of the line shown without its escape sequences.
TRowText MakeRow(const std::string& line, const TLineMatch& match, bool withoutEscapes,
                 bool hideEscapes) {
    const bool escapes = HoldsEscape(line);
    std::size_t start = std::min(match.Start, line.size());
    std::size_t end = std::min(start + match.Length, line.size());
    if (withoutEscapes && escapes) {
        TShownToLine toLine(line);
        start = toLine(match.Start);
        end = std::max(start, toLine(match.Start + match.Length));
    }
    std::size_t from = start > RowContext / 2 ? start - RowContext / 2 : 0;
    while (from > 0 && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
        --from; // a character's first byte
    if (hideEscapes && escapes) {
        // Not inside a sequence, whose tail would show.
        for (std::size_t pos = 0; pos < from;) {
            const std::size_t length =
                line[pos] == EscapeByte ? EscapeSequenceLength(line, pos) : 0;
            if (length > 0 && pos + length > from)
                from = pos;
            pos += std::max<std::size_t>(length, 1);
        }
    }
    const std::size_t to = std::max(from, std::min(line.size(), end + RowContext));
    TRowText row;
    const std::size_t styleFrom = to <= 2 * TEditorView::MatchMarkWindow ? 0 : from;
    row.Bytes = line.substr(styleFrom, to - styleFrom);
    row.From = from - styleFrom;
    row.MatchBegin = start - styleFrom;
    row.MatchEnd = end - styleFrom;
    row.CutBefore = from > 0;
    row.CutAfter = to < line.size();
    const std::string_view bytes(row.Bytes);
    const bool hideShown = hideEscapes && escapes;
    const QString before = ShownPart(bytes.substr(row.From, row.MatchBegin - row.From), hideShown);
    const QString matched =
        ShownPart(bytes.substr(row.MatchBegin, row.MatchEnd - row.MatchBegin), hideShown);
    const QString after = ShownPart(bytes.substr(row.MatchEnd), hideShown);
    const QString lead = row.CutBefore ? QStringLiteral("\u2026") : QString();
    row.Text =
        lead + before + matched + after + (row.CutAfter ? QStringLiteral("\u2026") : QString());
    row.MatchStart = static_cast<int>(lead.size() + before.size());
    row.MatchLength = static_cast<int>(matched.size());
    // Tabs and control characters as one blank each.
    for (QChar& c : row.Text)
        if (c.unicode() < 0x20)
            c = QChar(' ');
    return row;
}

} // namespace

/// The listed hits as rows: "line number" and the line's text, read from the file when a row
/// is first shown and kept for a while; a hit of a search over several files is read from its
/// own file and names it.
class TSearchResultsModel : public QAbstractListModel {
public:
    explicit TSearchResultsModel(QObject* parent) : QAbstractListModel(parent), FRows(CachedRows) {}

    void Reset(const TFindAllResults* results) {
        beginResetModel();
        FResults = results ? results->Hits : nullptr;
        FFileLineCount = results ? results->FileLineCount : 0;
        FFiles = results ? results->Files : std::vector<TFindAllResults::TFile>();
        if (FFiles.empty() && results)
            FFiles.push_back({results->FileName, {}, 0});
        FWithoutEscapes = results && results->WithoutEscapes;
        FCount = 0;
        FRows.clear();
        FReaders.clear();
        FReaders.resize(FFiles.size());
        FSeveralFiles = results && !results->Files.empty();
        FWidestName.clear();
        for (const TFindAllResults::TFile& file : FFiles) {
            const QString name = ShownName(file);
            if (name.size() > FWidestName.size())
                FWidestName = name;
        }
        endResetModel();
    }

    /// The rows name their files (a search over several).
    bool SeveralFiles() const { return FSeveralFiles; }
    /// The longest file name a row shows.
    const QString& WidestName() const { return FWidestName; }

    // The searching thread may add hits meanwhile, so the length is read once and rows are
    // announced up to it. Example: with FCount 100 and 250 hits listed, rows 100 to 249 are
    // inserted.
    void Grow() {
        const int listed = FResults ? static_cast<int>(FResults->ListedCount()) : 0;
        if (listed <= FCount)
            return;
        beginInsertRows({}, FCount, listed - 1);
        FCount = listed;
        endInsertRows();
    }

    TSearchHit HitAt(int row) const { return FResults->Hit(static_cast<std::size_t>(row)); }

    /// Rows show the lines without their escape sequences.
    void SetEscapesHidden(bool hidden) {
        if (hidden == FEscapesHidden)
            return;
        FEscapesHidden = hidden;
        FRows.clear();
        if (FCount > 0)
            emit dataChanged(index(0, 0), index(FCount - 1, 0));
    }
    bool EscapesHidden() const { return FEscapesHidden; }

    /// The row of a listed hit, read when first asked for (valid until the next row is read).
    const TRowText& RowAt(int index) const { return *Row(index); }

    /// The largest line number a row may show: the file's count, or the last hit listed when
    /// that is beyond it (an estimated count; hits come in file order).
    std::int64_t LargestLineNumber() const {
        return std::max(FFileLineCount, FCount > 0 ? HitAt(FCount - 1).LineNumber : 0);
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCount; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= FCount)
            return {};
        const TRowText* row = Row(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return row->Text;
        case LineRole:
            return QVariant::fromValue<qlonglong>(HitAt(index.row()).LineNumber);
        case MatchRole:
            return QPoint(row->MatchStart, row->MatchLength);
        case InputRole:
            return FileOf(HitAt(index.row())).Input;
        case FileNameRole:
            return ShownName(FileOf(HitAt(index.row())));
        default:
            return {};
        }
    }

private:
    const TRowText* Row(int index) const {
        if (const TRowText* cached = FRows.object(index))
            return cached;
        const TSearchHit hit = HitAt(index);
        auto* row = new TRowText;
        try {
            const std::size_t wanted =
                std::min(RowReadLimit, hit.Match.Start + hit.Match.Length + RowContext);
            // UTF-16 takes about twice the bytes of its UTF-8 text here.
            TLineAtOffsetReader* reader = ReaderOf(hit.File);
            std::string line = reader ? reader->Line(hit.LineOffset, 2 * wanted) : std::string();
            // A match in the text shown lies further into the line by the sequences before it.
            if (FWithoutEscapes && HoldsEscape(line) && line.size() >= 2 * wanted &&
                ShownOffsetOf(line, line.size()) < wanted && wanted < RowReadLimit)
                line = reader->Line(hit.LineOffset, 2 * RowReadLimit);
            *row = MakeRow(line, hit.Match, FWithoutEscapes, FEscapesHidden);
        } catch (const std::exception& error) {
            row->Text = QString::fromStdString(error.what());
            row->Failed = true;
        }
        FRows.insert(index, row);
        return row;
    }

    const TFindAllResults::TFile& FileOf(const TSearchHit& hit) const {
        return FFiles[static_cast<std::size_t>(
            std::clamp(hit.File, 0, static_cast<int>(FFiles.size()) - 1))];
    }

    static QString ShownName(const TFindAllResults::TFile& file) {
        const QString name = QString::fromStdString(file.Name);
        return name.size() > TSynGutterMergedFile::NameCharacters
                   ? name.left(TSynGutterMergedFile::NameCharacters - 1) + QChar(0x2026)
                   : name;
    }

    // The file's reader, opened when a row of it is first shown.
    TLineAtOffsetReader* ReaderOf(int file) const {
        const auto at =
            static_cast<std::size_t>(std::clamp(file, 0, static_cast<int>(FFiles.size()) - 1));
        TReader& reader = FReaders[at];
        if (!reader.Tried) {
            reader.Tried = true;
            try {
                reader.Reader = std::make_unique<TLineAtOffsetReader>(FFiles[at].Path);
            } catch (const std::exception&) {
                // The search itself reports the file's error.
            }
        }
        return reader.Reader.get();
    }

    struct TReader {
        bool Tried = false;
        std::unique_ptr<TLineAtOffsetReader> Reader;
    };

    std::shared_ptr<const TSearchResultList> FResults;
    std::int64_t FFileLineCount = 0;
    int FCount = 0;
    bool FWithoutEscapes = false;
    bool FEscapesHidden = false;
    std::vector<TFindAllResults::TFile> FFiles;
    bool FSeveralFiles = false;
    QString FWidestName;
    mutable std::vector<TReader> FReaders;
    mutable QCache<int, TRowText> FRows;
};

namespace {

// The number column is as wide as the largest line number the rows may show (as the rows
// write it, with its group separators), and at least as wide as eight digits.
int NumberColumnWidth(const QFontMetrics& metrics, std::int64_t largestLine) {
    QString widest = Count(std::max<std::int64_t>(largestLine, 0)) + ":";
    for (QChar& c : widest)
        if (c.isDigit())
            c = QChar('0');
    return std::max(metrics.horizontalAdvance(widest),
                    metrics.horizontalAdvance(QStringLiteral("00000000:")));
}

const QColor MatchBackground(255, 214, 92);

// Paints a row as "NUMBER  text": the line number in the list's font and colour, the text as
// the editor view paints a line (its font and grid, the styles of the highlight rules and the
// terminal colours), the match on the highlight colour.
class TResultDelegate : public QStyledItemDelegate {
public:
    TResultDelegate(const TLineStyler& styler, QObject* parent)
        : QStyledItemDelegate(parent), FStyler(styler), FDrawer(TEditorView::DefaultFont()) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), FDrawer.LineHeight() + 2));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);

        const auto* model = static_cast<const TSearchResultsModel*>(index.model());
        const QString number = Count(index.data(LineRole).toLongLong()) + ":";
        const QFontMetrics metrics(option.font);
        QRect area = option.rect.adjusted(4, 0, -4, 0);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        if (model->SeveralFiles())
            area.setLeft(PaintFileName(*painter, area, metrics, *model, index));
        const int numberWidth = NumberColumnWidth(metrics, model->LargestLineNumber());
        painter->drawText(area.adjusted(0, 0, -(area.width() - numberWidth), 0),
                          Qt::AlignRight | Qt::AlignVCenter, number);
        area.setLeft(area.left() + numberWidth + 8);
        const QColor textColour =
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const TRowText& row = model->RowAt(index.row());
        if (row.Failed) {
            painter->setPen(textColour);
            painter->drawText(area, Qt::AlignVCenter, row.Text);
        } else {
            painter->setClipRect(area);
            PaintText(*painter, row, area, option.palette, textColour, selected,
                      model->EscapesHidden());
        }
        painter->restore();
    }

private:
    // A hit of several files': a band in its file's colour and the file's short name, as the
    // merged view's gutter shows them; returns where the number column begins.
    static int PaintFileName(QPainter& painter, const QRect& area, const QFontMetrics& metrics,
                             const TSearchResultsModel& model, const QModelIndex& index) {
        constexpr int BandWidth = 4;
        const int input = index.data(InputRole).toInt();
        painter.fillRect(QRect(area.left(), area.top(), BandWidth, area.height()),
                         TSynGutterMergedFile::InputColor(input));
        const int nameLeft = area.left() + BandWidth + 4;
        const int nameWidth = metrics.horizontalAdvance(model.WidestName());
        painter.drawText(QRect(nameLeft, area.top(), nameWidth, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, index.data(FileNameRole).toString());
        return nameLeft + nameWidth + 8;
    }

    void PaintText(QPainter& painter, const TRowText& row, const QRect& area,
                   const QPalette& palette, const QColor& textColour, bool selected,
                   bool hideEscapes) const {
        const int charWidth = FDrawer.CharWidth();
        const QRect rowRect(area.left(), area.top() + (area.height() - FDrawer.LineHeight()) / 2,
                            area.width(), FDrawer.LineHeight());
        const int textLeft = area.left() + (row.CutBefore ? charWidth : 0);
        const std::int64_t endColumn = (area.right() - textLeft) / charWidth + 1;
        const std::function<int(std::int64_t)> xOf = [&](std::int64_t column) {
            return textLeft + static_cast<int>(std::min(column, endColumn + 1)) * charWidth;
        };
        auto cells = [&](std::int64_t from, std::int64_t to) {
            return QRect(xOf(from), rowRect.top(), xOf(to) - xOf(from), rowRect.height());
        };
        const std::string_view bytes(row.Bytes);
        // A selected row shows the selection's colours only, as the editor view's selection.
        TStyledCells styled(selected ? TLineStyler() : FStyler, bytes, 0);
        styled.SetViewColours(textColour, palette.color(QPalette::Base));
        const TRowGlyphs glyphs =
            LayOutRow(bytes, row.From, 0, endColumn, hideEscapes, styled, FDrawer);
        if (const auto rowBack = styled.RowBack())
            painter.fillRect(QRect(area.left(), area.top(), area.width(), area.height()), *rowBack);
        for (const TStyledCells::TBackRun& back : styled.Backgrounds())
            painter.fillRect(cells(back.From, back.To), back.Colour);
        // The match's columns: those of the text shown before it and of its own.
        auto columns = [&](std::size_t from, std::size_t to) {
            std::string room;
            const std::string_view part = bytes.substr(from, to - from);
            return CountDisplayColumns(hideEscapes ? ShownText(part, room) : part);
        };
        const std::int64_t matchFrom = columns(row.From, row.MatchBegin);
        const std::int64_t matchTo = matchFrom + columns(row.MatchBegin, row.MatchEnd);
        QRect match = cells(matchFrom, matchTo);
        match.setWidth(std::max(2, match.width()));
        painter.fillRect(match.adjusted(0, 1, 0, -1), MatchBackground);
        for (const auto& [from, to] : glyphs.Controls)
            painter.fillRect(cells(from, to), ControlCellBackground());

        FDrawer.BeginDrawing(painter);
        DrawRowGlyphs(FDrawer, glyphs, styled, xOf, rowRect, textColour, false);
        if (row.CutBefore || row.CutAfter) {
            FDrawer.SetForeColor(textColour);
            const QString ellipsis = QStringLiteral("\u2026");
            if (row.CutBefore)
                FDrawer.ExtTextOut(area.left(), rowRect.top(), TheTextDrawer::ETO_CLIPPED, area,
                                   ellipsis);
            if (row.CutAfter && glyphs.EndByte >= bytes.size())
                FDrawer.ExtTextOut(xOf(LastColumn(glyphs)), rowRect.top(),
                                   TheTextDrawer::ETO_CLIPPED, area, ellipsis);
        }
        FDrawer.EndDrawing();
        // The match's characters again, dark on its colour: the glyphs that cross its columns.
        TRowGlyphs matched;
        for (const TGlyphRun& run : glyphs.Runs)
            if (run.Column < matchTo && run.Column + run.Text.size() > matchFrom)
                matched.Runs.push_back(run);
        for (const TLoneGlyph& lone : glyphs.Lone)
            if (lone.Column < matchTo && lone.Column + lone.Cells > matchFrom)
                matched.Lone.push_back(lone);
        painter.save();
        painter.setClipRect(match, Qt::IntersectClip);
        FDrawer.BeginDrawing(painter);
        DrawRowGlyphs(FDrawer, matched, styled, xOf, rowRect, Qt::black, true);
        FDrawer.EndDrawing();
        painter.restore();
    }

    // The column after the last character laid out.
    static std::int64_t LastColumn(const TRowGlyphs& glyphs) {
        std::int64_t end = 0;
        if (!glyphs.Runs.empty())
            end = glyphs.Runs.back().Column + glyphs.Runs.back().Text.size();
        if (!glyphs.Lone.empty())
            end = std::max(end, glyphs.Lone.back().Column + glyphs.Lone.back().Cells);
        return end;
    }

    const TLineStyler& FStyler;
    mutable TheTextDrawer FDrawer;
};

} // namespace

TSearchResultsPane::TSearchResultsPane(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlResults");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName("pnlResultsHeader");
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 2, 2, 2);
    lblResultsHeader = new QLabel(header);
    lblResultsHeader->setObjectName("lblResultsHeader");
    btnStopSearch = new QPushButton("Stop", header);
    btnStopSearch->setObjectName("btnStopSearch");
    btnStopSearch->setEnabled(false);
    tbCloseResults = new QToolButton(header);
    tbCloseResults->setObjectName("tbCloseResults");
    tbCloseResults->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    tbCloseResults->setToolTip("Close");
    tbCloseResults->setAutoRaise(true);
    headerLayout->addWidget(lblResultsHeader, 1);
    headerLayout->addWidget(btnStopSearch);
    headerLayout->addWidget(tbCloseResults);
    layout->addWidget(header);

    lstResults = new QListView(this);
    lstResults->setObjectName("lstResults");
    lstResults->setUniformItemSizes(true); // rows are laid out only when shown
    lstResults->setSelectionMode(QAbstractItemView::SingleSelection);
    lstResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FModel = new TSearchResultsModel(this);
    lstResults->setModel(FModel);
    lstResults->setItemDelegate(new TResultDelegate(FLineStyler, lstResults));
    layout->addWidget(lstResults, 1);

    auto choose = [this](const QModelIndex& index) {
        if (index.isValid())
            emit HitChosen(FModel->HitAt(index.row()));
    };
    connect(lstResults, &QListView::clicked, this, choose);
    connect(lstResults, &QListView::activated, this, choose);
    connect(btnStopSearch, &QPushButton::clicked, this, &TSearchResultsPane::StopRequested);
    FGrowLater = new QTimer(this);
    FGrowLater->setSingleShot(true);
    connect(FGrowLater, &QTimer::timeout, this, [this] {
        GrowList();
        emit ResultsChanged();
    });
    connect(tbCloseResults, &QToolButton::clicked, this, [this] {
        if (IsSearching())
            emit StopRequested();
        hide();
        emit ResultsChanged();
    });
}

TSearchResultsPane::~TSearchResultsPane() = default;

void TSearchResultsPane::SetLineStyler(TLineStyler styler) {
    FLineStyler = std::move(styler);
    lstResults->viewport()->update();
}

void TSearchResultsPane::SetEscapesHidden(bool hidden) {
    FModel->SetEscapesHidden(hidden);
    lstResults->viewport()->update();
}

void TSearchResultsPane::ShowResults(std::shared_ptr<const TFindAllResults> results) {
    FResults = std::move(results);
    FModel->Reset(FResults.get());
    setVisible(FResults != nullptr);
    Update();
}

void TSearchResultsPane::FocusList() {
    if (!lstResults->currentIndex().isValid() && FModel->rowCount({}) > 0)
        lstResults->setCurrentIndex(FModel->index(0, 0));
    lstResults->setFocus(Qt::ShortcutFocusReason);
}

bool TSearchResultsPane::IsSearching() const {
    return FResults && FResults->Searching;
}

QString TSearchResultsPane::HeaderText() const {
    return lblResultsHeader->text();
}

void TSearchResultsPane::Update() {
    // The first rows show at once and the last ones at the end; in between the list grows at
    // most every GrowInterval, since each growth lays every row out again.
    const bool now = !IsSearching() || FModel->rowCount({}) == 0;
    if (now || !FGrowTimer.isValid() || FGrowTimer.elapsed() >= GrowInterval.count())
        GrowList();
    else if (!FGrowLater->isActive())
        FGrowLater->start(static_cast<int>(GrowInterval.count() - FGrowTimer.elapsed()));
    btnStopSearch->setEnabled(IsSearching());
    ShowHeader();
    emit ResultsChanged();
}

void TSearchResultsPane::GrowList() {
    FGrowLater->stop();
    FGrowTimer.start();
    const std::int64_t largestBefore = FModel->LargestLineNumber();
    const int rowsBefore = FModel->rowCount({});
    FModel->Grow();
    if (FModel->rowCount({}) != rowsBefore) {
        // Laid out now: the list would otherwise paint nothing until its layout comes round,
        // blank between the growths while the search runs.
        lstResults->doItemsLayout();
    }
    // A hit beyond an estimated count widens the number column of the rows shown too.
    if (Count(FModel->LargestLineNumber()).size() != Count(largestBefore).size())
        lstResults->viewport()->update();
}

void TSearchResultsPane::ShowHeader() {
    const TSearchResultList* hits = FResults ? FResults->Hits.get() : nullptr;
    const std::int64_t total = hits ? hits->TotalCount() : 0;
    QString text = total == 1 ? QString("1 matching line") : Count(total) + " matching lines";
    const bool finished =
        FResults && !IsSearching() && !FResults->Stopped && FResults->Error.isEmpty();
    if (hits && hits->Overflowed())
        text = QString("More than %1 matching lines (%2 %3); the first %1 are listed")
                   .arg(Count(TSearchResultList::MaxListedHits), Count(total),
                        finished ? "in all" : "so far");
    else if (hits && static_cast<std::int64_t>(hits->ListedCount()) < total)
        // Of several files: those found past a file's last listed hit could not be placed.
        text += QString("; the first %1 are listed").arg(Count(hits->ListedCount()));
    const std::int64_t done = FResults ? FResults->BytesDone.load() : 0;
    const std::int64_t size = FResults ? FResults->BytesTotal.load() : 0;
    const int percent = size > 0 ? static_cast<int>(done * 100 / size) : 0;
    if (FResults && !FResults->Error.isEmpty())
        text = "Search failed: " + FResults->Error + " (" + text + " before)";
    else if (IsSearching())
        text = "Searching\u2026 " + text + QString(" (%1%)").arg(percent);
    else if (FResults && FResults->Stopped)
        text = "Stopped: " + text +
               QString(" in the first %1% of the %2")
                   .arg(percent)
                   .arg(FResults->Files.empty() ? "file" : "files");
    else if (finished)
        text = "Done: " + text;
    lblResultsHeader->setText(text);
}
