#include "ui/USearchResultsPane.h"

#include "ui/USynGutterMergedFile.h"
#include "ui/editor/UStyledCells.h"

#include "text/ULineAtOffset.h"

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

// The row's text: the line, cut to show its match with some text before and after it.
struct TRowText {
    QString Text;
    int MatchStart = 0; // characters
    int MatchLength = 0;
};

TRowText MakeRow(const std::string& line, const TLineMatch& match) {
    const std::size_t start = std::min(match.Start, line.size());
    const std::size_t end = std::min(start + match.Length, line.size());
    std::size_t from = start > RowContext / 2 ? start - RowContext / 2 : 0;
    while (from > 0 && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
        --from; // a character's first byte
    const std::size_t to = std::min(line.size(), end + RowContext);
    TRowText row;
    const QString before =
        QString::fromUtf8(line.data() + from, static_cast<qsizetype>(start - from));
    const QString matched =
        QString::fromUtf8(line.data() + start, static_cast<qsizetype>(end - start));
    const QString after = QString::fromUtf8(line.data() + end, static_cast<qsizetype>(to - end));
    const QString lead = from > 0 ? QStringLiteral("\u2026") : QString();
    row.Text =
        lead + before + matched + after + (to < line.size() ? QStringLiteral("\u2026") : QString());
    row.MatchStart = static_cast<int>(lead.size() + before.size());
    row.MatchLength = static_cast<int>(matched.size());
    // Tabs and control characters would upset the row's layout.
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

    void Grow() {
        const int listed = FResults ? static_cast<int>(FResults->ListedCount()) : 0;
        if (listed <= FCount)
            return;
        beginInsertRows({}, FCount, listed - 1);
        FCount = listed;
        endInsertRows();
    }

    TSearchHit HitAt(int row) const { return FResults->Hit(static_cast<std::size_t>(row)); }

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
            *row = MakeRow(reader ? reader->Line(hit.LineOffset, 2 * wanted) : std::string(),
                           hit.Match);
        } catch (const std::exception& error) {
            row->Text = QString::fromStdString(error.what());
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

// Paints a row as "NUMBER  text" with the match on the highlight colour.
class TResultDelegate : public QStyledItemDelegate {
public:
    TResultDelegate(const TLineStyler& styler, QObject* parent)
        : QStyledItemDelegate(parent), FStyler(styler) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);

        const QString number = Count(index.data(LineRole).toLongLong()) + ":";
        const QString text = index.data(Qt::DisplayRole).toString();
        const QPoint match = index.data(MatchRole).toPoint();
        const QFontMetrics metrics(option.font);
        QRect area = option.rect.adjusted(4, 0, -4, 0);
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const TTextStyle lineStyle = WholeLineStyle(text);
        if (lineStyle.Back && !selected)
            painter->fillRect(option.rect, ToQColor(*lineStyle.Back));
        const QColor textColour =
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor lineColour =
            lineStyle.Fore && !selected ? ToQColor(*lineStyle.Fore) : textColour;
        if (lineStyle.Bold) {
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
        }
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        const auto* model = static_cast<const TSearchResultsModel*>(index.model());
        if (model->SeveralFiles())
            area.setLeft(PaintFileName(*painter, area, metrics, *model, index));
        const int numberWidth = NumberColumnWidth(metrics, model->LargestLineNumber());
        painter->drawText(area.adjusted(0, 0, -(area.width() - numberWidth), 0),
                          Qt::AlignRight | Qt::AlignVCenter, number);
        area.setLeft(area.left() + numberWidth + 8);
        const QString before = text.left(match.x());
        const QString matched = text.mid(match.x(), match.y());
        const QString after = text.mid(match.x() + match.y());
        const int x0 = area.left();
        const int x1 = x0 + metrics.horizontalAdvance(before);
        const int x2 = x1 + metrics.horizontalAdvance(matched);
        painter->fillRect(QRect(x1, area.top() + 1, std::max(2, x2 - x1), area.height() - 2),
                          QColor(255, 214, 92));
        painter->setPen(lineColour);
        painter->setClipRect(area);
        painter->drawText(QRect(x0, area.top(), x1 - x0, area.height()), Qt::AlignVCenter, before);
        painter->setPen(Qt::black);
        painter->drawText(QRect(x1, area.top(), x2 - x1, area.height()), Qt::AlignVCenter, matched);
        painter->setPen(lineColour);
        painter->drawText(QRect(x2, area.top(), std::max(0, area.right() - x2), area.height()),
                          Qt::AlignVCenter, after);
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

    // The style that covers the whole row's text (one span from its first byte to its last).
    TTextStyle WholeLineStyle(const QString& text) const {
        if (!FStyler || text.isEmpty())
            return {};
        const QByteArray utf8 = text.toUtf8();
        TLineStyle style;
        FStyler(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), style);
        TTextStyle whole;
        for (const TStyleSpan& span : style.Layers())
            if (span.Begin == 0 && span.End == static_cast<std::size_t>(utf8.size()))
                whole = whole.Under(span.Style);
        if (style.RowBack)
            whole.Back = style.RowBack;
        return whole;
    }

    const TLineStyler& FStyler;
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
