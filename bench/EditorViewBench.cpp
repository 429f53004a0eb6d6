// The editor view against QPlainTextEdit, measured in the same run:
//  - replacing the text with 100,000 lines of ~100 characters (and painting it once);
//  - scrolling a page, and jumping to the end and back, in that text (time per step, max);
//  - a single 16 MiB line scrolled horizontally a screen at a time (time per step, max);
//  - memory held for the 100,000 lines, against the text's size;
//  - a screen of 60 long log lines painted plain, with 20 highlight rules, and with 20 rules
//    over terminal colours (escape sequences hidden): time per paint, max; the same 60 lines
//    as rows of the results pane of Find All, and in the wrapping memo (its styles made anew
//    for the lines on screen at each paint, as after a scroll).
// Run: build/bench/bench_editor_view   (QT_QPA_PLATFORM defaults to offscreen)
#include "doc/UDocumentSearch.h"
#include "text/UEscapeSequences.h"
#include "text/UHighlightRules.h"
#include "ui/UMemoView.h"
#include "ui/USearchResultsPane.h"
#include "ui/editor/UEditorView.h"

#include <QListView>
#include <QTemporaryDir>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int Lines = 100'000;

// 100,000 log-like lines of about 100 characters, LF-terminated.
const std::string& HundredThousandLines() {
    // Built on the first call and kept, so every benchmark that asks for it measures the same
    // bytes.
    static const std::string text = [] {
        std::string t;
        // Lines run from 96 to 104 characters, 100 on average, plus the LF: about 101 bytes each,
        // so 102 avoids any regrowth.
        t.reserve(Lines * 102);
        for (int i = 0; i < Lines; ++i) {
            std::string line = "2024-05-09 12:" + std::to_string(10 + i % 50) + ":" +
                               std::to_string(10 + i % 47) + " [info] request " +
                               std::to_string(i) + " served in " + std::to_string(i % 997) +
                               " ms from cache node";
            // The text so far is at most 73 characters, so this only pads with dots and never
            // cuts; i % 9 varies the length.
            line.resize(96 + i % 9, '.');
            t += line;
            t += '\n';
        }
        return t;
    }();
    return text;
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The second field of statm is the resident set in pages, turned into bytes below at 4096
        // a page; an unreadable file gives 0.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * 4096;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ThreadCpuSeconds() {
    // Counts the calling thread only; work a step leaves to other threads is not in it.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times each step, reports the mean through the benchmark, the slowest step as "max_ms" and
// the most CPU time one step took as "max_cpu_ms" (the wall time of a step includes waiting for
// the processor on a busy machine; the CPU time is the work of the step itself).
template <typename TStep> void TimeSteps(benchmark::State& state, TStep step) {
    double slowest = 0;
    double mostCpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        step();
        mostCpu = std::max(mostCpu, ThreadCpuSeconds() - cpuStart);
        const double seconds = Seconds(start);
        slowest = std::max(slowest, seconds);
        // Hands over just the step's own time. It counts only for benchmarks registered with
        // UseManualTime, as those using TimeSteps are.
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000;
    state.counters["max_cpu_ms"] = mostCpu * 1000;
}

void ShowView(QWidget& view) {
    view.resize(1000, 800);
    view.show();
    // Handles the pending show and resize events now, so that they do not fall into the first
    // measured step.
    QApplication::processEvents();
}

void BM_ReplaceText_EditorView(benchmark::State& state) {
    TEditorView view;
    ShowView(view);
    const std::string& text = HundredThousandLines();
    for (auto _ : state) {
        view.SetText(text);
        // repaint paints at once; update would only post an event, which this loop never
        // processes.
        view.viewport()->repaint();
    }
    state.counters["lines"] = view.LineCount();
}
BENCHMARK(BM_ReplaceText_EditorView)->Unit(benchmark::kMillisecond);

void BM_ReplaceText_QPlainTextEdit(benchmark::State& state) {
    QPlainTextEdit edit;
    // No wrapping and the editor view's default font, so that both widgets lay out the same text
    // alike.
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setFont(TEditorView::DefaultFont());
    ShowView(edit);
    // Converted before the loop, so the time covers setPlainText and the painting but not the
    // UTF-8 decoding.
    const QString text = QString::fromStdString(HundredThousandLines());
    for (auto _ : state) {
        edit.setPlainText(text);
        edit.viewport()->repaint();
    }
    state.counters["lines"] = edit.blockCount();
}
BENCHMARK(BM_ReplaceText_QPlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollPage_EditorView(benchmark::State& state) {
    TEditorView view;
    ShowView(view);
    view.SetText(HundredThousandLines());
    TimeSteps(state, [&] {
        // Goes back to the top once fewer than two windows remain, so no step is a page down with
        // nowhere to go. With 40 lines in the window, a top line of 99,921 gives 100,001 > 100,000
        // and jumps back.
        view.ExecuteCommand(view.TopLine() + 2 * view.LinesInWindow() > view.LineCount()
                                ? TEditorCommand::ecEditorTop
                                : TEditorCommand::ecPageDown);
        view.viewport()->repaint();
        view.Gutter().Changed();
    });
}
BENCHMARK(BM_ScrollPage_EditorView)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_JumpToEndAndBack_EditorView(benchmark::State& state) {
    TEditorView view;
    ShowView(view);
    view.SetText(HundredThousandLines());
    // Lives outside the step, so successive steps alternate: each measured step is one jump, and
    // the mean covers both directions.
    bool atEnd = false;
    TimeSteps(state, [&] {
        view.ExecuteCommand(atEnd ? TEditorCommand::ecEditorTop : TEditorCommand::ecEditorBottom);
        atEnd = !atEnd;
        view.viewport()->repaint();
    });
}
BENCHMARK(BM_JumpToEndAndBack_EditorView)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ScrollPage_QPlainTextEdit(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setFont(TEditorView::DefaultFont());
    ShowView(edit);
    edit.setPlainText(QString::fromStdString(HundredThousandLines()));
    QScrollBar* bar = edit.verticalScrollBar();
    TimeSteps(state, [&] {
        // setValue clamps to the maximum, so the last page lands exactly on it and the next step
        // starts over at 0.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        edit.viewport()->repaint();
    });
}
BENCHMARK(BM_ScrollPage_QPlainTextEdit)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One line of the given size scrolled to the right a screen at a time, back to 0 at its end.
void BM_LongLineHorizontal_EditorView(benchmark::State& state) {
    // The length in bytes, from the Arg values below: 16 << 20 is the 16 MiB line, 1000 a short
    // one to set beside it.
    const auto size = static_cast<std::size_t>(state.range(0));
    std::string line;
    line.reserve(size + 32);
    for (int i = 0; line.size() < size; ++i)
        line += "field" + std::to_string(i) + ",\t\xC3\xA9t\xC3\xA9,";
    // The loop can overshoot by part of its last field, which the 32 spare bytes hold; this cuts
    // the line to the exact size.
    line.resize(size, 'x');
    TEditorView view;
    ShowView(view);
    view.SetText(line);
    QScrollBar* bar = view.horizontalScrollBar();
    TimeSteps(state, [&] {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        view.viewport()->repaint();
    });
    state.counters["columns"] = static_cast<double>(view.Lines().LineColumns(0));
}
BENCHMARK(BM_LongLineHorizontal_EditorView)
    ->Arg(16 << 20)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// 60 log lines of about 300 characters, with levels; coloured by a program when asked.
std::string SixtyLongLines(bool coloured) {
    static const char* const Levels[] = {"INFO", "ERROR", "WARN", "DEBUG", "INFO", "TRACE"};
    std::string text;
    for (int i = 0; i < 60; ++i) {
        const std::string level = Levels[i % 6];
        std::string line = "2026-12-17 00:51:" + std::to_string(10 + i % 50) + ".123 ";
        line += coloured ? "\x1b[1;3" + std::to_string(1 + i % 6) + "m" + level + "\x1b[0m" : level;
        line += " [worker-" + std::to_string(i % 8) + "] request " + std::to_string(i * 7919);
        while (line.size() < 300)
            line += coloured ? " \x1b[38;5;" + std::to_string(i % 256) +
                                   "mkey=value\x1b[39m path=/srv/a/b"
                             : " key=value path=/srv/a/b";
        text += line + "\n";
    }
    return text;
}

// The four default rules and 16 more of every kind: text and regular expressions, matches and
// whole lines, some that match often and some never.
THighlightRules TwentyRules() {
    THighlightRules rules = DefaultHighlightRules(Rgb(255, 255, 255));
    const char* const texts[] = {"request", "worker-3", "path", "nomatch",
                                 "srv",     "timeout",  "=",    "b"};
    const char* const regexes[] = {"[0-9]{4,}",    "key=[a-z]+", "^2026", "worker-[0-7]",
                                   "(GET|POST) /", "\\.123",     "a/b$",  "x{3,}"};
    for (int i = 0; i < 8; ++i) {
        THighlightRule rule;
        rule.Pattern = {texts[i], TPatternSyntax::Fixed, i % 2 == 1};
        rule.Fore = Rgb(0, 0, 0x80 + i * 8);
        rule.WholeLine = i == 3;
        rules.push_back(rule);
        rule.Pattern = {regexes[i], TPatternSyntax::Extended, false};
        rule.Back = Rgb(0xE0, 0xF0, 0xE0 + i * 2);
        rule.WholeLine = i == 6;
        rules.push_back(rule);
    }
    return rules;
}

// The styler of the views as the window makes it: 20 rules, over terminal colours when asked.
TLineStyler TwentyRulesStyler(bool terminalColours) {
    auto highlighter = std::make_shared<THighlighter>(TwentyRules());
    return [highlighter, terminalColours](std::string_view text, TLineStyle& style) {
        if (terminalColours)
            StyleColouredLine(*highlighter, text, style);
        else
            highlighter->Style(text, style);
    };
}

// range(0): 0 plain, 1 twenty rules, 2 twenty rules over terminal colours.
void BM_PaintStyledScreen_EditorView(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    TEditorView view;
    view.resize(1920, 60 * view.LineHeight() + 40); // a full-HD screen's width
    view.show();
    QApplication::processEvents();
    view.SetText(SixtyLongLines(kind == 2));
    if (kind >= 1)
        view.SetLineStyler(TwentyRulesStyler(kind == 2));
    view.SetEscapesHidden(kind == 2);
    TimeSteps(state, [&] { view.viewport()->repaint(); });
    state.counters["rows"] = view.LinesInWindow();
    state.counters["rules"] = kind >= 1 ? 20 : 0;
}
BENCHMARK(BM_PaintStyledScreen_EditorView)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The 60 lines as Find All lists them (a match of "request" in each), in a pane 1920 pixels
// wide showing them all. range(0) as for the editor view.
void BM_PaintStyledScreen_ResultsPane(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const std::string path = dir.filePath("sixty.log").toStdString();
    const std::string text = SixtyLongLines(kind == 2);
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    auto results = std::make_shared<TFindAllResults>(path, 60);
    results->WithoutEscapes = kind == 2;
    std::int64_t offset = 0;
    for (int line = 1; offset < static_cast<std::int64_t>(text.size()); ++line) {
        const auto end = static_cast<std::int64_t>(text.find('\n', offset));
        const std::string raw = text.substr(offset, end - offset);
        const std::string shown = kind == 2 ? StripEscapeSequences(raw) : raw;
        TSearchHit hit;
        hit.LineNumber = line;
        hit.LineOffset = offset;
        hit.Match = {shown.find("request"), 7};
        results->Hits->Add(hit);
        offset = end + 1;
    }
    results->Searching = false;
    TSearchResultsPane pane;
    pane.resize(1920, 1200);
    pane.show();
    if (kind >= 1)
        pane.SetLineStyler(TwentyRulesStyler(kind == 2));
    pane.SetEscapesHidden(kind == 2);
    pane.ShowResults(results);
    QApplication::processEvents();
    auto* list = pane.findChild<QListView*>("lstResults");
    // Rows already read: the paint is what is measured.
    list->viewport()->repaint();
    TimeSteps(state, [&] { list->viewport()->repaint(); });
    int rows = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        rows += list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0)));
    state.counters["rows"] = rows;
    state.counters["rules"] = kind >= 1 ? 20 : 0;
}
BENCHMARK(BM_PaintStyledScreen_ResultsPane)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The 60 lines in the memo, wrapped, in a window that shows them all; each step styles the
// lines on screen anew and paints. range(0) as for the editor view, and 3: the 20 rules with
// styles that differ from the last paint's (every other paint underlines each line's first
// character), so that the memo lays the lines out again, as for lines new on screen.
void BM_PaintStyledScreen_Memo(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    TMemoView memo;
    memo.resize(1920, 1200);
    memo.show();
    memo.SetEscapesHidden(kind == 2);
    memo.SetText(SixtyLongLines(kind == 2));
    QApplication::processEvents();
    const TLineStyler styler = kind >= 1 ? TwentyRulesStyler(kind == 2) : TLineStyler();
    TTextStyle underline;
    underline.Underline = true;
    const TLineStyler otherStyler = [styler, underline](std::string_view text, TLineStyle& style) {
        styler(text, style);
        style.Add(0, 1, underline);
    };
    bool other = false;
    TimeSteps(state, [&] {
        other = kind == 3 && !other;
        memo.SetLineStyler(other ? otherStyler : styler);
        memo.viewport()->repaint();
    });
    state.counters["rules"] = kind >= 1 ? 20 : 0;
}
BENCHMARK(BM_PaintStyledScreen_Memo)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The part of a paint that finds the styles: the 20 rules run over the 60 lines, no drawing.
void BM_StyleSixtyLines(benchmark::State& state) {
    const std::vector<std::string> lines = [] {
        std::vector<std::string> split;
        const std::string text = SixtyLongLines(false);
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1)
            split.push_back(text.substr(at, end - at));
        return split;
    }();
    THighlighter highlighter(TwentyRules());
    std::size_t spans = 0;
    for (auto _ : state) {
        spans = 0;
        for (const std::string& line : lines) {
            TLineStyle style;
            highlighter.Style(line, style);
            spans += style.Flatten().size();
        }
    }
    state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_StyleSixtyLines)->Unit(benchmark::kMicrosecond);

void BM_Memory_100000Lines(benchmark::State& state) {
    const std::string& text = HundredThousandLines();
    for (auto _ : state) {
        // Gives free heap pages back to the system before each reading, so that memory left over
        // from earlier work does not blur the difference.
        malloc_trim(0);
        const long before = ResidentBytes();
        auto view = std::make_unique<TEditorView>();
        view->SetText(text);
        // The result is dropped; the call is made before the second reading so that whatever the
        // view keeps for it is counted.
        view->Lines().MaxColumns();
        malloc_trim(0);
        const long after = ResidentBytes();
        state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
        state.counters["held_MB"] = static_cast<double>(view->Lines().MemoryBytes()) / 1e6;
        // Both ratios are per byte of text, so 1.5 means one and a half bytes held for each. This
        // one is the view's own count, rss_x what the process grew by.
        state.counters["held_x"] =
            static_cast<double>(view->Lines().MemoryBytes()) / static_cast<double>(text.size());
        state.counters["rss_x"] =
            static_cast<double>(after - before) / static_cast<double>(text.size());
    }
}
// One pass only: the counters are overwritten on each iteration, and a second pass would start
// from a heap the first had already used.
BENCHMARK(BM_Memory_100000Lines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Memory_100000Lines_QPlainTextEdit(benchmark::State& state) {
    // Made before the first reading, so this string itself is not part of the growth.
    const QString text = QString::fromStdString(HundredThousandLines());
    for (auto _ : state) {
        malloc_trim(0);
        const long before = ResidentBytes();
        auto edit = std::make_unique<QPlainTextEdit>();
        edit->setPlainText(text);
        malloc_trim(0);
        const long after = ResidentBytes();
        // Divides by the UTF-8 size, not that of the UTF-16 QString, so that the ratio compares
        // with the editor view's rss_x.
        state.counters["rss_x"] = static_cast<double>(after - before) /
                                  static_cast<double>(HundredThousandLines().size());
    }
}
BENCHMARK(BM_Memory_100000Lines_QPlainTextEdit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform when constructed; a value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes Qt's own options out of argv before the benchmark library parses the rest, and has to
    // exist before any widget.
    QApplication app(argc, argv);
    // Generates the text up front, so that no benchmark pays for it.
    HundredThousandLines();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
