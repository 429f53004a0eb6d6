/*
 * Draws right-aligned line numbers, shifted by an offset, in a column whose width follows from the
 * digits of the largest label. Init hooks the part to the editor's line source and the text
 * drawer; from then on changes of the line count, the source or the font lead back to the sizing
 * code. UpdateAutoSizeDigits sets FAutoSizeDigits, which both PreferredWidth and FormatLineNumber
 * use, so that labels and column agree. Paint takes each number from the source's FileLineOf, not
 * from the view's own count.
 */
#include "ui/USynGutterOffsetLineNumber.h"

#include "ui/editor/UEditorView.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string>

TSynGutterOffsetLineNumber::TSynGutterOffsetLineNumber(TGutterPartList& owner)
    : TSynGutterPartBase(owner) {}

// FDrawer is set in Init alone, so it also tells whether handlers were added. They capture this
// and must go before the part does.
TSynGutterOffsetLineNumber::~TSynGutterOffsetLineNumber() {
    if (FDrawer) {
        Editor().Source().RemoveHandlers(this);
        FDrawer->RemoveFontChangeHandler(this);
    }
}

void TSynGutterOffsetLineNumber::Init() {
    TSynGutterPartBase::Init();
    FDrawer = &Gutter().TextDrawer();
    // Both the source's handlers and the drawer's are in place before the first sizing, so that no
    // later change goes unnoticed.
    AttachToBuffer(Editor().Source());
    FDrawer->AddFontChangeHandler(this, [this] { DoAutoSize(); });
    UpdateAutoSizeDigits();
}

void TSynGutterOffsetLineNumber::AttachToBuffer(TLineSource& buffer) {
    buffer.AddLineCountHandler(this, [this] { UpdateAutoSizeDigits(); });
    buffer.AddBufferReplacedHandler(this, [this](TLineSource& old) { BufferReplaced(old); });
}

// Relies on Editor().Source() being the new source by the time this runs; the old one is passed in
// so that the part can take its handlers off it.
void TSynGutterOffsetLineNumber::BufferReplaced(TLineSource& oldBuffer) {
    oldBuffer.RemoveHandlers(this);
    AttachToBuffer(Editor().Source());
    UpdateAutoSizeDigits();
}

// Before Init there is no FDrawer, yet the width may already be asked for; the gutter's drawer
// then serves.
TheTextDrawer& TSynGutterOffsetLineNumber::Drawer() const {
    return FDrawer ? *FDrawer : Gutter().TextDrawer();
}

void TSynGutterOffsetLineNumber::UpdateAutoSizeDigits() {
    if (!Visible() || !AutoSize())
        return;
    // The largest value a label shows. Negative offsets count back from the end: allow one
    // position more than |Offset| has, for the sign.
    std::int64_t largest;
    if (FOffset < 0) {
        // Offset -50 gives 500, three positions, enough for "-50". The offset is widened before
        // the sign is turned, so that the smallest int does not overflow.
        largest = -std::int64_t(FOffset) * 10;
    } else {
        // A source that shows some of a file's lines (or the lines of several) labels each
        // with its own number.
        largest = (Editor().LineCount() > 0 ? Editor().Source().LargestFileLine() : 0) + FOffset;
        // A file of 1000 lines counted from 0 ends at 999 and needs three positions instead of
        // four.
        if (FZeroStart && largest > 0)
            --largest;
    }
    const int digits = std::max(static_cast<int>(std::to_string(largest).size()), FDigitCount);
    // Growing from 1000 to 9999 lines keeps four positions, so the gutter is laid out again only
    // when a digit is gained or lost.
    if (digits != FAutoSizeDigits) {
        FAutoSizeDigits = digits;
        DoAutoSize();
    }
}

int TSynGutterOffsetLineNumber::PreferredWidth() const {
    return Drawer().CharWidth() * FAutoSizeDigits + 1;
}

void TSynGutterOffsetLineNumber::SetAutoSize(bool value) {
    TSynGutterPartBase::SetAutoSize(value);
    if (value)
        UpdateAutoSizeDigits();
}

void TSynGutterOffsetLineNumber::SetVisible(bool value) {
    // The base goes first, as UpdateAutoSizeDigits returns at once while Visible() is false. The
    // digits may be out of date after a hidden spell, so they are worked out again.
    TSynGutterPartBase::SetVisible(value);
    if (value)
        UpdateAutoSizeDigits();
}

QString TSynGutterOffsetLineNumber::FormatLineNumber(std::int64_t line, bool isDot) const {
    const auto width = static_cast<std::size_t>(FAutoSizeDigits);
    std::string label;
    if (isDot) {
        label.assign(width - 1, ' ');
        label.push_back(line % 5 == 0 ? '-' : '.');
        return QString::fromLatin1(label);
    }
    const std::int64_t value = line + FOffset - (FZeroStart ? 1 : 0);
    label = std::to_string(value);
    if (label.size() < width)
        label.insert(0, width - label.size(), ' ');
    // In five positions 42 becomes "00042". The loop stops before the last position and at the
    // first character that is not a blank; a label longer than the width is left whole.
    if (FLeadingZeros)
        for (std::size_t i = 0; i + 1 < width && label[i] == ' '; ++i)
            label[i] = '0';
    return QString::fromLatin1(label);
}

void TSynGutterOffsetLineNumber::Paint(QPainter& canvas, const QRect& clip, int firstLine,
                                       int lastLine) {
    if (!Visible())
        return;
    TEditorView& editor = Editor();
    TheTextDrawer& drawer = Drawer();
    const TSynSelectedColor& markup = MarkupInfo();
    const QColor background = markup.Background.isValid() ? markup.Background : Gutter().Color();
    canvas.setBrush(background);
    canvas.setBackground(background);
    drawer.BeginDrawing(canvas);
    // Every BeginDrawing needs its EndDrawing, also when a call in between throws.
    try {
        drawer.SetBackColor(background);
        drawer.SetForeColor(markup.Foreground.isValid() ? markup.Foreground : editor.FontColor());
        drawer.SetFrameColor(markup.FrameColor);
        drawer.SetStyle(markup.Style);
        const std::int64_t lineCount = editor.LineCount();
        const int lineHeight = editor.LineHeight();
        const std::int64_t caretLine = editor.CaretY();
        const std::int64_t step = FShowOnlyLineNumbersMultiplesOf;
        const int clipBottom = clip.top() + clip.height(); // first row below the clip
        int bottom = clip.top();                           // of the last label drawn
        for (int screenLine = firstLine; screenLine <= lastLine; ++screenLine) {
            const std::int64_t line = editor.ScreenLineToTextLine(screenLine);
            // The first row past the text ends the loop; what is left of the clip is filled in one
            // go below.
            if (line < 0 || line > lineCount)
                break;
            // Labels are stacked down from the clip's top, not placed by screenLine, so firstLine
            // has to be the row that begins there.
            const QRect rect(clip.left(), bottom, clip.width(), lineHeight);
            bottom += lineHeight;
            // With a step of 10, 200 lines and the caret on 37, numbers stand on 1, 37 and every
            // tenth line up to 200.
            const bool isDot =
                line % step != 0 && line != caretLine && line != 1 && line != lineCount;
            // A wrapped line is labelled on its first row only; each line with the number the
            // source gives it (its own file line when the source shows some lines only).
            const std::int64_t labelled =
                line >= 1 ? editor.Source().FileLineOf(static_cast<std::size_t>(line - 1)) : line;
            // A row that shows no file line (a merged row not merged yet) has no number.
            const QString label =
                editor.IsContinuationRow(screenLine) || (line >= 1 && labelled == 0)
                    ? QString(FAutoSizeDigits, QLatin1Char(' '))
                    : FormatLineNumber(labelled, isDot);
            drawer.ExtTextOut(rect.left(), rect.top(),
                              TheTextDrawer::ETO_OPAQUE | TheTextDrawer::ETO_CLIPPED, rect, label);
        }
        if (clipBottom > bottom)
            drawer.ExtTextOut(clip.left(), bottom, TheTextDrawer::ETO_OPAQUE,
                              QRect(clip.left(), bottom, clip.width(), clipBottom - bottom), {});
    } catch (...) {
        drawer.EndDrawing();
        throw;
    }
    drawer.EndDrawing();
}

void TSynGutterOffsetLineNumber::Assign(const TSynGutterPartBase& source) {
    // A part of another type hands over only what the base copies. FOffset is not copied.
    if (const auto* other = dynamic_cast<const TSynGutterOffsetLineNumber*>(&source)) {
        FLeadingZeros = other->FLeadingZeros;
        FZeroStart = other->FZeroStart;
        FDigitCount = other->FDigitCount;
        FAutoSizeDigits = other->FAutoSizeDigits;
        FShowOnlyLineNumbersMultiplesOf = other->FShowOnlyLineNumbersMultiplesOf;
    }
    TSynGutterPartBase::Assign(source);
}

void TSynGutterOffsetLineNumber::SetDigitCount(int value) {
    // Asking for 1 gives 2, asking for 20 gives 12.
    value = std::clamp(value, 2, 12);
    if (value == FDigitCount)
        return;
    FDigitCount = value;
    if (AutoSize()) {
        // The positions can only grow here: with five in use, a new least count of 3 leaves five.
        // Shrinking is left to UpdateAutoSizeDigits.
        FAutoSizeDigits = std::max(FDigitCount, FAutoSizeDigits);
        DoAutoSize();
    } else {
        FAutoSizeDigits = FDigitCount;
    }
    DoChange();
}

void TSynGutterOffsetLineNumber::SetShowOnlyLineNumbersMultiplesOf(int value) {
    value = std::max(1, value); // a step below 1 has no multiples to show
    if (value == FShowOnlyLineNumbersMultiplesOf)
        return;
    FShowOnlyLineNumbersMultiplesOf = value;
    DoChange();
}

void TSynGutterOffsetLineNumber::SetZeroStart(bool value) {
    if (value == FZeroStart)
        return;
    FZeroStart = value;
    if (AutoSize())
        DoAutoSize();
    DoChange();
}

void TSynGutterOffsetLineNumber::SetLeadingZeros(bool value) {
    if (value == FLeadingZeros)
        return;
    FLeadingZeros = value;
    DoChange();
}

std::unique_ptr<TSynEditMouseActions> TSynGutterOffsetLineNumber::CreateMouseActions() {
    return std::make_unique<TSynEditMouseActionsLineNum>(this);
}
