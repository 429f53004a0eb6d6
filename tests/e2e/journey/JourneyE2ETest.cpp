// The whole journey of a user through the real program, on an X server of the test's own: first
// start with an update on offer, a 1 GiB log opened with Ctrl+O, word wrap off, a window from
// line 5,000,000, More, the tail of 100 MiB, Find with Ctrl+F, "Whole File" with Ctrl+End, a log
// followed while another process writes to it, DEBUG lines filtered out, a UTF-16 file, About and
// Check Update, an error reported to the site, Close File and Exit. The program is driven only with
// keys and clicks; what it shows is read back from screenshots by OCR, and what it sends from the
// site's recording server. Screenshots of every step stay in BUILD/e2e-journey/TEST/.
#include "tests/e2e/journey/UDesktopDriver.h"
#include "tests/support/UTestFiles.h"
#include "tests/support/UTestHttpServer.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
// Generous: the program may be an ASan build on a loaded two-core machine.
constexpr auto DialogTimeout = 60s;
constexpr auto LoadTimeout = 240s;
// A followed file's new lines show within half a second; this allows for load and ASan.
constexpr std::chrono::milliseconds FollowTimeout = 5s;

// The status bar's panels (widths 600, 240 and 50, a few pixels apart) in the window's bottom
// 22 pixels, each without its edges, where the neighbour's clipped text may show. The line
// range widens to a longer text: width gives its width then.
QRect PanelRect(const QImage& window, int index, int width = 0) {
    static const int Left[] = {0, 608, 846};
    static const int Width[] = {597, 230, 100};
    return {Left[index], window.height() - 22, width > 0 ? width : Width[index], 22};
}

// The main window's menu bar, and the panel of controls below the tool bar: OCR reads a
// strip faster and more surely than the whole window. The panel's strip stops above the view,
// whose first row is coloured by its line (an amber WARN line reads otherwise than a black one).
const QRect MenuBarRect(0, 0, 400, 24);
const QRect TopPanelRect(0, 44, 952, 40);

// The tool bar's second button, "Follow File": it looks pressed while the file is followed.
const QRect FollowButtonRect(28, 20, 26, 26);

// The 1-based number of the last line of a log made by WriteLogLikeFile: its "#N".
std::int64_t LastLineNumber(const std::string& log) {
    const std::int64_t size = static_cast<std::int64_t>(fs::file_size(log));
    std::ifstream in(log, std::ios::binary);
    in.seekg(size - 400);
    std::string tail(400, '\0');
    in.read(tail.data(), 400);
    const auto lastLine = tail.substr(tail.rfind('\n', tail.size() - 2) + 1);
    return std::stoll(lastLine.substr(lastLine.find('#') + 1));
}

// A regular expression that matches exactly the text.
std::string RegexLiteral(const std::string& text) {
    static const std::regex Special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, Special, R"(\$&)");
}

// UTF-16 little-endian text with its byte-order mark.
std::string Utf16Le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// One line of the editor view as OCR read it: the gutter's label, the "#N" of the log line
// beside it and the rest of the line after "#N".
struct TViewLine {
    std::int64_t Label = 0;
    std::int64_t FileLine = 0;
    std::string Text;
};

// OCR reads the view's bitmap font with a few slips (a digit for another, "," for "."), so a
// line counts only where its label and its "#N" were both read; a label may run into the date.
// The gutter's separator line stands right after a label's last digit, so a last "1" may be
// read as "]".
std::vector<TViewLine> ParseViewLines(const std::string& text) {
    static const std::regex Apart(R"(^(-? ?\d*[\d\]])\s+.*?#(\d+)\b(.*))");
    static const std::regex Touching(R"(^(-? ?\d*?[\d\]])2026-.*?#(\d+)\b(.*))");
    std::vector<TViewLine> lines;
    std::istringstream in(text);
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_search(line, match, Apart) || std::regex_search(line, match, Touching))
            lines.push_back({std::stoll(std::regex_replace(
                                 std::regex_replace(match[1].str(), std::regex(" "), ""),
                                 std::regex("\\]"), "1")),
                             std::stoll(match[2]), match[3].str()});
    return lines;
}

// The labels of the lines whose label is their file line number plus the offset, in order.
std::vector<std::int64_t> LabelsInStep(const std::vector<TViewLine>& lines,
                                       std::int64_t labelMinusLine) {
    std::vector<std::int64_t> labels;
    for (const TViewLine& line : lines)
        if (line.Label - line.FileLine == labelMinusLine)
            labels.push_back(line.Label);
    return labels;
}

// A small log of the journey's own that grows while it is followed: lines in the format of the
// 1 GiB log, numbered "#N" on line N, with words and numbers OCR reads without slips (no "0",
// "1", "l", "I" or "O" where it matters). The last line before the appends is FollowedLogLines.
constexpr std::int64_t FollowedLogLines = 2345;
const std::string FollowedLastWords = "quiet before the writer starts";

std::string FollowedLogLine(std::int64_t number, const std::string& words) {
    return "2026-12-15 14:25:36.000 #" + std::to_string(number) + " " + words;
}

// The words of line N before the last.
std::string FollowedLogWords(std::int64_t n) {
    static const char* const Words[] = {"queue", "drained", "worker", "started",
                                        "batch", "sent",    "retry",  "scheduled"};
    return std::string(Words[n % 8]) + " " + Words[n / 8 % 8] + " " + Words[n / 64 % 8];
}

void WriteFollowedLog(const std::string& path) {
    std::string text;
    for (std::int64_t n = 1; n < FollowedLogLines; ++n)
        text += FollowedLogLine(n, FollowedLogWords(n)) + "\n";
    text += FollowedLogLine(FollowedLogLines, FollowedLastWords) + "\n";
    WriteFileBytes(path, text);
}

// A log of the journey's own whose lines name levels: on line N ("#N"), N % 5 gives INFO (1),
// DEBUG (2), a line under the DEBUG one that names no level (3), WARN (4) and INFO (0).
constexpr std::int64_t LevelLogLines = 600;

void WriteLevelLog(const std::string& path) {
    static const char* const Kinds[] = {"INFO queue sent", "INFO queue drained",
                                        "DEBUG worker started", "    retry scheduled",
                                        "WARN batch sent"};
    std::string text;
    for (std::int64_t n = 1; n <= LevelLogLines; ++n)
        text += FollowedLogLine(n, Kinds[n % 5]) + "\n";
    WriteFileBytes(path, text);
}

// A log of the journey's own whose lines carry times: line N ("#N") at 10:00:00 + 3N seconds
// on 2026-12-17, every seventh a stack trace line without a time; line 2468 (12:03:24), whose
// number OCR reads without slips, says TimedLogWords.
constexpr std::int64_t TimedLogLines = 3000;
constexpr std::int64_t TimedLogTarget = 2468;
const std::string TimedLogWords = "walrus arrives here";

// Two logs whose times interleave: the web server writes every 2 seconds from 10:00:00,
// the database every 6 seconds from 10:00:01.
void WriteMergedLogs(const std::string& web, const std::string& db) {
    auto stamp = [](int seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "2026-12-17 10:%02d:%02d", seconds / 60, seconds % 60);
        return std::string(text);
    };
    std::string webText, dbText;
    for (int n = 1; n <= 300; ++n)
        webText += stamp(2 * (n - 1)) + " GET /page/" + std::to_string(n) + "\n";
    for (int n = 1; n <= 100; ++n)
        dbText += stamp(1 + 6 * (n - 1)) + " query " + std::to_string(n) + "\n";
    WriteFileBytes(web, webText);
    WriteFileBytes(db, dbText);
}

void WriteTimedLog(const std::string& path) {
    std::string text;
    for (std::int64_t n = 1; n <= TimedLogLines; ++n) {
        if (n % 7 == 0) {
            text += "    at Worker.run(Worker.java:" + std::to_string(n) + ")\n";
            continue;
        }
        const std::int64_t seconds = 10 * 3600 + 3 * n;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-17 %02lld:%02lld:%02lld.000 #",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
        text += stamp + std::to_string(n) + " " +
                (n == TimedLogTarget ? TimedLogWords : "queue sent") + "\n";
    }
    WriteFileBytes(path, text);
}

bool ShownWithoutDebug(std::int64_t line) {
    return line % 5 != 2 && line % 5 != 3;
}

// True when OCR read the file's line `number` on a row of its own: labelled with that number,
// its "#N" the same, and the words after it as written (up to OcrAlike's slips).
bool ShowsLine(const std::vector<TViewLine>& lines, std::int64_t number, const std::string& words) {
    return std::any_of(lines.begin(), lines.end(), [&](const TViewLine& line) {
        const auto first = line.Text.find_first_not_of(' ');
        const auto last = line.Text.find_last_not_of(' ');
        return line.Label == number && line.FileLine == number && first != std::string::npos &&
               OcrAlike(line.Text.substr(first, last - first + 1), words);
    });
}

// The status bar's line range in "Whole File": "Lines 2241–2276 of 2349".
struct TShownLines {
    std::int64_t Top = 0;
    std::int64_t Bottom = 0;
    std::int64_t Count = 0;
};

std::int64_t DigitsOf(const std::string& text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    return digits.empty() ? -1 : std::stoll(digits);
}

// The range as OCR read it, up to its slips; the dash between the numbers may come out as any
// glyph, or as none.
std::optional<TShownLines> ParseShownLines(const std::string& text) {
    static const std::regex Range(OcrFolded(R"(Lines ([\d,.]+)\D+?([\d,.]+) of ([\d,.]+))"));
    std::smatch match;
    const std::string folded = OcrFolded(text);
    if (!std::regex_search(folded, match, Range))
        return std::nullopt;
    return TShownLines{DigitsOf(match[1]), DigitsOf(match[2]), DigitsOf(match[3])};
}

// The count of the file's panel: "Total Lines: N"; -1 when OCR did not read it.
std::int64_t ParseTotalLines(const std::string& text) {
    static const std::regex Count(OcrFolded(R"(Total Lines: (\d+))"));
    std::smatch match;
    const std::string folded = OcrFolded(text);
    return std::regex_search(folded, match, Count) ? std::stoll(match[1]) : -1;
}

class E2EJourney : public ::testing::Test {
protected:
    void SetUp() override {
        const char* buildDir = std::getenv("QUILLORY_BUILD_DIR");
        ASSERT_TRUE(buildDir);
        FProgram = std::string(buildDir) + "/quillory";
        // A folder of each test's own: the tests run side by side, and one clearing a shared
        // folder would take the other's pictures and program output away.
        FArtefacts = std::string(buildDir) + "/e2e-journey/" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(FArtefacts);
        fs::create_directories(FArtefacts);
        FSite.SetResponder([this](const TRecordedRequest& request) {
            std::lock_guard lock(FAnswerMutex);
            if (request.Method == "GET")
                return TScriptedResponse{200, FVersionAnswer};
            return TScriptedResponse{200, "OK"};
        });
    }

    void SetVersionAnswer(const std::string& answer) {
        std::lock_guard lock(FAnswerMutex);
        FVersionAnswer = answer;
    }

    // `quillory FILE` on an Xvfb server of its own, with folders in work and no update on
    // offer (no dialog before the window); its output goes to the artefact named.
    void StartWithFile(const std::string& file, const TTempDir& work, const std::string& output) {
        SetVersionAnswer("1.1");
        FX = std::make_unique<TXvfbServer>(1280, 1024);
        FDriver = std::make_unique<TDesktopDriver>(FX->Display());
        std::map<std::string, std::string> environment{{"DISPLAY", FX->Display()},
                                                       {"QT_QPA_PLATFORM", "xcb"},
                                                       {"XDG_CONFIG_HOME", work.File("config")},
                                                       {"XDG_CACHE_HOME", work.File("cache")},
                                                       {"QUILLORY_SITE_URL", FSite.BaseUrl()}};
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            environment["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
        FApp = std::make_unique<TChildProcess>(std::vector<std::string>{FProgram, file},
                                               environment, FArtefacts + "/" + output);
    }

    // Keeps a picture of the step and returns it.
    QImage Keep(TWindowId window, const std::string& name) {
        const QImage image = FDriver->Grab(window);
        image.save(QString::fromStdString(FArtefacts + "/" + name + ".png"));
        return image;
    }

    std::vector<TWindowId> Windows() { return FDriver->WindowsOf(FApp->Pid()); }

    // What the program and the site were doing, for the message of a step that failed: whether
    // the program runs, the requests the site had, the program's windows and its last output.
    std::string State() {
        std::ostringstream state;
        state << "\n  program: " << (FApp ? FApp->HowItStands() : "not started");
        const auto requests = FSite.Requests();
        state << "\n  site requests: " << requests.size();
        for (const auto& request : requests)
            state << "\n    " << request.Method << " " << request.Target;
        if (FApp && FDriver) {
            const auto windows = FDriver->WindowsOf(FApp->Pid());
            state << "\n  windows: " << windows.size();
            for (const TWindowId window : windows)
                state << "\n    " << window << " \"" << FDriver->WindowName(window) << "\"";
        }
        std::string output;
        try {
            output = FApp ? ReadFileBytes(FApp->OutputFile()) : "";
        } catch (const std::exception& error) {
            output = error.what();
        }
        if (output.size() > 4000)
            output = "..." + output.substr(output.size() - 4000);
        state << "\n  program output:\n" << output;
        return state.str();
    }

    // The first visible window of the program with this name, waiting for it to appear.
    TWindowId WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) {
        TWindowId found = 0;
        TDesktopDriver::WaitUntil(
            [&] {
                for (const TWindowId window : Windows())
                    if (FDriver->WindowName(window) == name)
                        found = window;
                return found != 0;
            },
            timeout);
        return found;
    }

    // A window of the program other than the main window: a menu, a list or a message box.
    TWindowId WaitForOtherWindow(const std::set<TWindowId>& known) {
        TWindowId found = 0;
        TDesktopDriver::WaitUntil(
            [&] {
                for (const TWindowId window : Windows())
                    if (!known.count(window))
                        found = window;
                return found != 0;
            },
            DialogTimeout);
        return found;
    }

    void WaitUntilGone(TWindowId window) {
        TDesktopDriver::WaitUntil(
            [&] {
                const auto windows = Windows();
                return std::find(windows.begin(), windows.end(), window) == windows.end();
            },
            DialogTimeout);
    }

    // Opens a menu of the menu bar and picks an entry, both found by their text.
    void ChooseMenu(const std::string& menu, const std::string& entry) {
        ASSERT_TRUE(FDriver->ClickText(FMain, menu, MenuBarRect)) << "no menu " << menu;
        const TWindowId popup = WaitForOtherWindow({FMain});
        ASSERT_NE(popup, 0u) << "menu " << menu << " did not open" << State();
        ASSERT_TRUE(FDriver->ClickText(popup, entry)) << "no entry " << entry << " in " << menu;
        WaitUntilGone(popup);
    }

    // The text of a status bar panel; "" when nothing is written there (OCR may see letters
    // in an empty area).
    std::string Panel(const QImage& window, int index, int width = 0) {
        const QImage panel = window.copy(PanelRect(window, index, width));
        bool written = false;
        for (int y = 0; y < panel.height() && !written; ++y)
            for (int x = 0; x < panel.width() && !written; ++x)
                written = qGray(panel.pixel(x, y)) < 128;
        return written ? FDriver->ReadText(panel, 7) : "";
    }

    // Waits until the status bar panel reads the text, up to OCR's slips of OcrFolded.
    ::testing::AssertionResult PanelReads(int index, const std::string& expected,
                                          std::chrono::milliseconds timeout = LoadTimeout,
                                          int width = 0) {
        std::string text;
        if (TDesktopDriver::WaitUntil(
                [&] {
                    text = Panel(FDriver->Grab(FMain), index, width);
                    return OcrFolded(text) == OcrFolded(expected);
                },
                timeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "status panel " << index << " reads \"" << text
                                             << "\", not \"" << expected << "\"";
    }

    // The tool tip shown while the mouse rests on a point of the main window.
    std::string ToolTip(QPoint point) {
        // Qt shows tool tips in the active window only.
        FDriver->Focus(FMain);
        FDriver->Shell("xdotool mousemove --sync --window " + std::to_string(FMain) + " 400 30");
        FDriver->Shell("xdotool mousemove --sync --window " + std::to_string(FMain) + " " +
                       std::to_string(point.x() - 5) + " " + std::to_string(point.y()));
        FDriver->Shell("xdotool mousemove --sync --window " + std::to_string(FMain) + " " +
                       std::to_string(point.x()) + " " + std::to_string(point.y()));
        const TWindowId tip = WaitForOtherWindow({FMain});
        if (tip == 0)
            return "";
        const std::string text = FDriver->ReadText(Keep(tip, "tool-tip"), 6);
        FDriver->Shell("xdotool mousemove --window " + std::to_string(FMain) + " 400 30");
        WaitUntilGone(tip);
        return text;
    }

    // The editor view: below the menu bar, the tool bar (26 pixels) and the top panel (40),
    // above the horizontal scroll bar and the status bar (22), left of the vertical scroll bar.
    static QRect ViewRect(const QImage& window) {
        constexpr int Top = 86;
        return {0, Top, window.width() - 20, window.height() - Top - 22 - 18};
    }

    std::vector<TViewLine> ViewLines(const QImage& window) {
        return ParseViewLines(FDriver->ReadText(window.copy(ViewRect(window)), 6));
    }

    // The editor view of lines short enough for it to need no horizontal scroll bar: its last
    // row is just above the status bar.
    static QRect ShortLinesViewRect(const QImage& window) {
        QRect view = ViewRect(window);
        view.setBottom(window.height() - 22 - 1);
        return view;
    }

    // The rows at the top or the bottom of that view whose label is their "#N", in order. OCR
    // reads a band of a few rows several times faster than the whole view; a row cut by the
    // band's inner edge is left out by the label check.
    enum class TEdge { Top, Bottom };
    std::vector<TViewLine> EdgeRows(const QImage& window, TEdge edge) {
        constexpr int BandHeight = 8 * 15 + 2; // rows of the fixed-pitch font are 15 pixels
        QRect band = ShortLinesViewRect(window);
        if (edge == TEdge::Top)
            band.setHeight(BandHeight);
        else
            band.setTop(band.bottom() - BandHeight);
        std::vector<TViewLine> rows;
        for (const TViewLine& line : ParseViewLines(FDriver->ReadText(window.copy(band), 6)))
            if (line.Label == line.FileLine)
                rows.push_back(line);
        return rows;
    }

    // The view's lines from its top. A click far right on the first line first moves the caret
    // there, away from the line's number and the start of its text, which it would blot.
    std::vector<TViewLine> TopViewLines() {
        const QRect view = ViewRect(FDriver->Grab(FMain));
        FDriver->Click(FMain, QPoint(view.right() - 60, view.top() + 6));
        return ViewLines(FDriver->Grab(FMain));
    }

    // From "Begin To End", the entry below it in the list of load types.
    ::testing::AssertionResult BackFromBeginToEndToEndToBegin() {
        if (!FDriver->ClickText(FMain, "Begin To End", TopPanelRect))
            return ::testing::AssertionFailure() << "no \"Begin To End\" list";
        const TWindowId list = WaitForOtherWindow({FMain});
        if (list == 0)
            return ::testing::AssertionFailure() << "the list of load types did not open";
        FDriver->Key("Down Return");
        WaitUntilGone(list);
        if (!FDriver->FindText(FMain, "End To Begin", TopPanelRect))
            return ::testing::AssertionFailure() << "not \"End To Begin\"";
        return ::testing::AssertionSuccess();
    }

    // From "Whole File", the entry above it in the list of load types at loadType.
    ::testing::AssertionResult BackFromWholeFileToEndToBegin(const QRect& loadType) {
        FDriver->Click(FMain, loadType.center());
        const TWindowId list = WaitForOtherWindow({FMain});
        if (list == 0)
            return ::testing::AssertionFailure() << "the list of load types did not open";
        FDriver->Key("Up Return");
        WaitUntilGone(list);
        if (!FDriver->FindText(FMain, "End To Begin", TopPanelRect))
            return ::testing::AssertionFailure() << "not \"End To Begin\"";
        return ::testing::AssertionSuccess();
    }

    // Opens a file through Ctrl+O and the open dialog, typing its path.
    void OpenWithKeyboard(const std::string& path) {
        FDriver->Focus(FMain);
        FDriver->Key("ctrl+o");
        const TWindowId dialog = WaitForOtherWindow({FMain});
        ASSERT_NE(dialog, 0u) << "no open dialog" << State();
        EXPECT_EQ(FDriver->WindowName(dialog), "Open");
        FDriver->Focus(dialog);
        FDriver->Type(path);
        FDriver->Key("Return");
        WaitUntilGone(dialog);
    }

    // Appends lines to a file from another process, as a program writing its log does.
    void AppendLines(const std::string& path, const std::vector<std::string>& lines) {
        std::string command = "printf '%s\\n'";
        for (const std::string& line : lines)
            command += " '" + line + "'";
        int status = -1;
        FDriver->Shell(command + " >> '" + path + "'", &status);
        ASSERT_EQ(status, 0) << command;
    }

    // Waits until the part of the main window differs from the picture of it: the moment the
    // program shows a change, found without OCR so that the wait is as short as the program's
    // own. The time it took.
    std::optional<std::chrono::milliseconds> WaitForChange(const QRect& area, const QImage& before,
                                                           std::chrono::milliseconds timeout) {
        const auto start = std::chrono::steady_clock::now();
        if (!TDesktopDriver::WaitUntil(
                [&] { return FDriver->Grab(FMain).copy(area) != before.copy(area); }, timeout))
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }

    // The status bar's line range in "Whole File", waiting until it satisfies the probe; the
    // last one read.
    std::optional<TShownLines>
    WaitForShownLines(const std::function<bool(const TShownLines&)>& probe,
                      std::chrono::milliseconds timeout) {
        std::optional<TShownLines> shown;
        TDesktopDriver::WaitUntil(
            [&] {
                shown = ParseShownLines(Panel(FDriver->Grab(FMain), 1));
                return shown && probe(*shown);
            },
            timeout);
        return shown;
    }

    // Waits until the file's panel gives the count; the last count read.
    std::int64_t WaitForTotalLines(std::int64_t count, std::chrono::milliseconds timeout) {
        std::int64_t read = -1;
        TDesktopDriver::WaitUntil(
            [&] {
                read = ParseTotalLines(Panel(FDriver->Grab(FMain), 0));
                return read == count;
            },
            timeout);
        return read;
    }

    // Notes how long the previous step took, for the test's output.
    void StepStarted() {
        const auto now = std::chrono::steady_clock::now();
        if (FStep > 0)
            std::cout << "step " << FStep << " took "
                      << std::chrono::duration_cast<std::chrono::seconds>(now - FStepStart).count()
                      << " s" << std::endl;
        ++FStep;
        FStepStart = now;
    }

    int FStep = 0;
    std::chrono::steady_clock::time_point FStepStart;
    std::string FProgram;
    std::string FArtefacts;
    TTestHttpServer FSite;
    std::mutex FAnswerMutex;
    std::string FVersionAnswer = "1.2";
    std::unique_ptr<TXvfbServer> FX;
    std::unique_ptr<TDesktopDriver> FDriver;
    std::unique_ptr<TChildProcess> FApp;
    TWindowId FMain = 0;
};

TEST_F(E2EJourney, FromFirstStartToExit) {
    const std::string log = SharedFixture(
        "log-like-1GiB.log", [](const std::string& path) { WriteLogLikeFile(path, 1024 * MiB); });
    const std::int64_t lastLine = LastLineNumber(log);
    TTempDir work;
    const std::string config = work.File("config");
    const std::string cache = work.File("cache");
    const std::string unicode = work.File("unicode.txt");
    WriteFileBytes(unicode, Utf16Le("first line\r\nsecond line\r\nthird line\r\n"));
    const std::string growing = work.File("growing.log");
    WriteFollowedLog(growing);
    const std::string levels = work.File("levels.log");
    WriteLevelLog(levels);
    const std::string timed = work.File("timed.log");
    WriteTimedLog(timed);
    const std::string web = work.File("web.log");
    const std::string db = work.File("db.log");
    WriteMergedLogs(web, db);

    FX = std::make_unique<TXvfbServer>(1280, 1024);
    FDriver = std::make_unique<TDesktopDriver>(FX->Display());
    std::map<std::string, std::string> environment{{"DISPLAY", FX->Display()},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"XDG_CONFIG_HOME", config},
                                                   {"XDG_CACHE_HOME", cache},
                                                   {"QUILLORY_SITE_URL", FSite.BaseUrl()}};
    // Under ASan, the exit status is the program's own: Qt 6.4 keeps a few event points of xcb
    // pointer input unfreed at exit (QMutableEventPoint::detach), which would turn it into
    // LeakSanitizer's. Leaks are the unit tests' concern; every other check stays on.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        environment["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    FApp = std::make_unique<TChildProcess>(std::vector<std::string>{FProgram}, environment,
                                           FArtefacts + "/quillory-output.txt");

    // 1. First start: the version check reaches the site before the main window shows, and
    // the answer "1.2" is offered as an update.
    {
        StepStarted();
        SCOPED_TRACE("1. first start");
        const TWindowId notify = WaitForWindow("Upgrade Notify", DialogTimeout);
        ASSERT_NE(notify, 0u) << "no \"Upgrade Notify\" dialog" << State();
        const auto requests = FSite.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Target.rfind("/versioncheck.php?product=Quillory&", 0), 0u)
            << requests[0].Target;
        for (const TWindowId window : Windows())
            EXPECT_NE(FDriver->WindowName(window), "Quillory") << "the main window is shown";
        const std::string text = FDriver->ReadText(Keep(notify, "01-upgrade-notify"));
        EXPECT_NE(text.find("Updates are available for Quillory, version 1.2"), std::string::npos)
            << text;
        FDriver->Focus(notify);
        FDriver->Key("space"); // "Close" holds the focus
        WaitUntilGone(notify);
        FMain = WaitForWindow("Quillory", DialogTimeout);
        ASSERT_NE(FMain, 0u) << "no main window after the dialog" << State();
        Keep(FMain, "01b-main-window");
    }

    // 2. The 1 GiB log through Ctrl+O: counted by estimate (then exactly, in the background),
    // its first 100 lines shown.
    {
        StepStarted();
        SCOPED_TRACE("2. open a 1 GiB log");
        OpenWithKeyboard(log);
        EXPECT_TRUE(PanelReads(1, "From line 1 to line 100"));
        const QImage window = Keep(FMain, "02-open-1gib-log");
        // A long path clips the panel's text: its tool tip shows the whole of it.
        const std::string fileText = ToolTip(PanelRect(window, 0).center());
        // Compared up to OCR's slips, which a 1 in "1GiB" may suffer.
        const std::string folded = OcrFolded(fileText);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(
            folded, match,
            std::regex(OcrFolded(R"(File: (.+), Size: +1\.0+ GB, Total Lines: (\d+)(.*))"))))
            << fileText;
        EXPECT_TRUE(OcrAlike(fs::path(match[1].str()).filename().string(),
                             fs::path(log).filename().string()))
            << fileText;
        // The same estimate as the command line's count, or, once the background count is
        // done, the same exact count.
        const bool estimated = match[3].str().find("estimated") != std::string::npos;
        const std::string count =
            FDriver->Shell("XDG_CACHE_HOME='" + cache + "' '" + FProgram + "' count " +
                           (estimated ? "" : "--exact ") + "'" + log + "'");
        EXPECT_EQ(match[2].str() + (estimated ? " (estimated)\n" : "\n"), count) << fileText;
    }

    // 3. Word wrap off: the gutter numbers the lines by their place in the file; a window from
    // line 5,000,000; More adds 100 lines below and scrolls to them.
    {
        StepStarted();
        SCOPED_TRACE("3. word wrap off, Form Line, More");
        ChooseMenu("View", "Word Wrap");
        std::vector<std::int64_t> labels;
        TDesktopDriver::WaitUntil(
            [&] {
                labels = LabelsInStep(TopViewLines(), 0);
                return labels.size() >= 20;
            },
            LoadTimeout);
        QImage window = Keep(FMain, "03a-word-wrap-off");
        ASSERT_GE(labels.size(), 20u) << FDriver->ReadText(window);
        EXPECT_EQ(labels.front(), 1);

        const auto formLine = FDriver->FindText(FMain, "Form Line", TopPanelRect);
        ASSERT_TRUE(formLine) << "no \"Form Line\" label";
        // The spin edit stands right of its label.
        FDriver->Click(FMain, QPoint(formLine->right() + 50, formLine->center().y()));
        FDriver->Key("ctrl+a");
        FDriver->Type("5000000");
        ASSERT_TRUE(FDriver->ClickText(FMain, "Apply", TopPanelRect));
        EXPECT_TRUE(PanelReads(1, "From line 5000000 to line 5000099"));
        labels = LabelsInStep(TopViewLines(), 0);
        window = Keep(FMain, "03b-form-line-5000000");
        ASSERT_GE(labels.size(), 20u) << FDriver->ReadText(window);
        EXPECT_EQ(labels.front(), 5000000);

        ASSERT_TRUE(FDriver->ClickText(FMain, "More", TopPanelRect));
        EXPECT_TRUE(PanelReads(1, "From line 5000000 to line 5000199"));
        labels = LabelsInStep(TopViewLines(), 0);
        window = Keep(FMain, "03c-more");
        ASSERT_GE(labels.size(), 20u) << FDriver->ReadText(window);
        // The first line appended is now the top line, as in the memo.
        EXPECT_EQ(labels.front(), 5000100);
    }

    // 4. "End To Begin" with a 100 MiB tail: the file's last lines, the last labelled -1.
    {
        StepStarted();
        SCOPED_TRACE("4. End To Begin, 100M");
        // Each list opens with a click; the keyboard picks the entry in the open list.
        ASSERT_TRUE(FDriver->ClickText(FMain, "Begin To End", TopPanelRect));
        TWindowId list = WaitForOtherWindow({FMain});
        ASSERT_NE(list, 0u);
        Keep(list, "04a-load-type-list");
        FDriver->Key("Down Return");
        WaitUntilGone(list);
        const auto bufferSize = FDriver->FindText(FMain, "1M", TopPanelRect);
        ASSERT_TRUE(bufferSize) << "no \"Buffer Size\" list";
        ASSERT_TRUE(FDriver->FindText(FMain, "End To Begin", TopPanelRect));
        FDriver->Click(FMain, bufferSize->center());
        list = WaitForOtherWindow({FMain});
        ASSERT_NE(list, 0u);
        Keep(list, "04b-buffer-size-list");
        FDriver->Key("Down Down Return");
        WaitUntilGone(list);
        ASSERT_TRUE(FDriver->FindText(FMain, "100M", TopPanelRect));
        ASSERT_TRUE(FDriver->ClickText(FMain, "Apply", TopPanelRect));
        // Go to the end of the view as a user would, then read its last lines.
        // Labels -k for the file's line L+1-k.
        const std::int64_t labelMinusLine = -1 - lastLine;
        std::vector<std::int64_t> labels;
        TDesktopDriver::WaitUntil(
            [&] {
                FDriver->Click(FMain, QPoint(400, 200)); // into the view
                FDriver->Key("ctrl+End");
                labels = LabelsInStep(ViewLines(FDriver->Grab(FMain)), labelMinusLine);
                return labels.size() >= 20 && labels.back() == -1;
            },
            LoadTimeout);
        const QImage window = Keep(FMain, "04-end-to-begin-100m");
        ASSERT_GE(labels.size(), 20u) << FDriver->ReadText(window);
        EXPECT_EQ(labels.back(), -1) << "the file's last line, " << lastLine << ", is labelled -1";
        EXPECT_EQ(Panel(window, 1), "") << "no line range in End To Begin";
    }

    // 4b. Find with the keyboard: Ctrl+F, a line's own text, Enter. The tail has no line
    // numbers, so a window of lines from a start line opens with that line in its middle.
    {
        StepStarted();
        SCOPED_TRACE("4b. Ctrl+F, a pattern, Enter");
        FDriver->Key("ctrl+f");
        FDriver->Type("#3000000 ");
        FDriver->Key("Return");
        EXPECT_TRUE(PanelReads(1, "From line 2999950 to line 3000049"));
        std::vector<std::int64_t> labels;
        TDesktopDriver::WaitUntil(
            [&] {
                labels = LabelsInStep(ViewLines(FDriver->Grab(FMain)), 0);
                return labels.size() >= 10 && labels.front() <= 3000000 && labels.back() >= 3000000;
            },
            LoadTimeout);
        const QImage window = Keep(FMain, "04c-find-next");
        ASSERT_GE(labels.size(), 10u) << FDriver->ReadText(window);
        EXPECT_LE(labels.front(), 3000000) << "the match's line is on screen";
        EXPECT_GE(labels.back(), 3000000) << "the match's line is on screen";
        FDriver->Key("Escape"); // the find bar closes
        // Back to "End To Begin" for the steps that follow.
        ASSERT_TRUE(BackFromBeginToEndToEndToBegin());
    }

    // 4c. "Whole File": the view holds every line, numbered by its place; Ctrl+End shows the
    // file's last line at the bottom.
    std::optional<QRect> loadType; // the list of load types, in this step and the next
    {
        StepStarted();
        SCOPED_TRACE("4c. Whole File, Ctrl+End");
        loadType = FDriver->FindText(FMain, "End To Begin", TopPanelRect);
        ASSERT_TRUE(loadType) << "no \"End To Begin\" list";
        FDriver->Click(FMain, loadType->center());
        const TWindowId list = WaitForOtherWindow({FMain});
        ASSERT_NE(list, 0u);
        FDriver->Key("Down Return");
        WaitUntilGone(list);
        // Read as a block: the sparse reading that finds words to click may slip on "File".
        const std::string panel = FDriver->ReadText(FDriver->Grab(FMain).copy(TopPanelRect), 6);
        ASSERT_NE(OcrFolded(panel).find(OcrFolded("Whole File")), std::string::npos) << panel;
        ASSERT_TRUE(FDriver->ClickText(FMain, "Apply", TopPanelRect));
        std::vector<std::int64_t> labels;
        // The lines are there as they are indexed; the last one once the whole file is.
        TDesktopDriver::WaitUntil(
            [&] {
                FDriver->Click(FMain, QPoint(400, 200)); // into the view
                // Home: the caret at the start of the last line, so that its start shows.
                FDriver->Key("ctrl+End Home");
                labels = LabelsInStep(ViewLines(FDriver->Grab(FMain)), 0);
                return labels.size() >= 20 && labels.back() >= lastLine - 1;
            },
            LoadTimeout);
        const QImage window = Keep(FMain, "04d-whole-file-end");
        ASSERT_GE(labels.size(), 20u) << FDriver->ReadText(window);
        // The last row or the one above it (OCR may miss a row at the edge) is the file's last
        // line or the line before; no label goes past the file's end.
        EXPECT_GE(labels.back(), lastLine - 1) << "the file's last line at the bottom";
        EXPECT_LE(labels.back(), lastLine);
        EXPECT_NE(Panel(window, 1).find("Lines "), std::string::npos) << Panel(window, 1);
    }

    // 4d. Following a log that grows, in "Whole File". A small log of the journey's own (the
    // shared 1 GiB one is never written to) opened with Ctrl+O: Ctrl+End shows its last line; F
    // in the view turns following on; lines another process appends appear below it and the
    // status bar counts them; scrolled up, the view stays where the user put it while the count
    // grows; View > "Follow File" by keyboard turns following off.
    {
        StepStarted();
        SCOPED_TRACE("4d. Whole File, follow a growing log");
        OpenWithKeyboard(growing);
        const auto opened = WaitForShownLines(
            [](const TShownLines& shown) { return shown.Count == FollowedLogLines; }, LoadTimeout);
        ASSERT_TRUE(opened && opened->Count == FollowedLogLines)
            << "not in \"Whole File\": " << Panel(FDriver->Grab(FMain), 1);

        // Ctrl+End: the last line on the bottom row, read back with its words.
        std::vector<TViewLine> rows;
        TDesktopDriver::WaitUntil(
            [&] {
                FDriver->Click(FMain, QPoint(400, 200)); // into the view
                FDriver->Key("ctrl+End");
                rows = EdgeRows(FDriver->Grab(FMain), TEdge::Bottom);
                return !rows.empty() && rows.back().Label == FollowedLogLines &&
                       ShowsLine(rows, FollowedLogLines, FollowedLastWords);
            },
            DialogTimeout);
        QImage window = Keep(FMain, "04e-follow-ctrl-end");
        ASSERT_FALSE(rows.empty()) << FDriver->ReadText(window.copy(ShortLinesViewRect(window)));
        EXPECT_EQ(rows.back().Label, FollowedLogLines) << "the last line on the bottom row";
        EXPECT_TRUE(ShowsLine(rows, FollowedLogLines, FollowedLastWords))
            << FDriver->ReadText(window.copy(ShortLinesViewRect(window)));
        auto shown = ParseShownLines(Panel(window, 1));
        ASSERT_TRUE(shown) << Panel(window, 1);
        EXPECT_EQ(shown->Bottom, FollowedLogLines) << Panel(window, 1);

        // F with the view focused: the tool button shows following on.
        const QImage notFollowing = window;
        FDriver->Key("f");
        ASSERT_TRUE(WaitForChange(FollowButtonRect, notFollowing, DialogTimeout))
            << "the Follow File button does not show following";

        // Three lines from another process: on screen below the last one at once, the view
        // still at the file's end, and counted in the status bar.
        const std::vector<std::pair<std::int64_t, std::string>> appended{
            {FollowedLogLines + 1, "appended by the writer zebra"},
            {FollowedLogLines + 2, "appended by the writer gnu"},
            {FollowedLogLines + 3, "appended by the writer yak"}};
        std::vector<std::string> appendedText;
        for (const auto& [number, words] : appended)
            appendedText.push_back(FollowedLogLine(number, words));
        const QImage beforeAppend = FDriver->Grab(FMain);
        AppendLines(growing, appendedText);
        // The gutter's labels change as the view moves down to the new lines; the caret's
        // blinking never reaches them.
        const QRect view = ShortLinesViewRect(beforeAppend);
        const auto latency = WaitForChange(QRect(view.left(), view.top(), 30, view.height()),
                                           beforeAppend, FollowTimeout);
        EXPECT_TRUE(latency) << "the appended lines did not show within " << FollowTimeout.count()
                             << " ms";
        if (latency)
            std::cout << "appended lines on screen after at most " << latency->count() << " ms"
                      << std::endl;
        const std::int64_t newLast = FollowedLogLines + 3;
        const auto showsAppended = [&] {
            return std::all_of(appended.begin(), appended.end(), [&](const auto& line) {
                return ShowsLine(rows, line.first, line.second);
            });
        };
        TDesktopDriver::WaitUntil(
            [&] {
                rows = EdgeRows(FDriver->Grab(FMain), TEdge::Bottom);
                return !rows.empty() && rows.back().Label == newLast && showsAppended();
            },
            DialogTimeout);
        window = Keep(FMain, "04f-follow-appended");
        ASSERT_FALSE(rows.empty()) << FDriver->ReadText(window.copy(ShortLinesViewRect(window)));
        EXPECT_EQ(rows.back().Label, newLast) << "the view stays on the last line";
        EXPECT_TRUE(showsAppended()) << FDriver->ReadText(window.copy(ShortLinesViewRect(window)));
        EXPECT_EQ(WaitForTotalLines(newLast, DialogTimeout), newLast);
        shown = WaitForShownLines(
            [&](const TShownLines& s) { return s.Count == newLast && s.Bottom == newLast; },
            DialogTimeout);
        ASSERT_TRUE(shown) << Panel(FDriver->Grab(FMain), 1);
        EXPECT_EQ(shown->Count, newLast);
        EXPECT_EQ(shown->Bottom, newLast);

        // Page Up twice: the user reads further up. A line appended now is counted, and the
        // view keeps its lines.
        FDriver->Key("Prior Prior");
        shown = WaitForShownLines(
            [&](const TShownLines& s) { return s.Count == newLast && s.Bottom < newLast - 10; },
            DialogTimeout);
        ASSERT_TRUE(shown && shown->Bottom < newLast - 10)
            << "Page Up did not scroll: " << Panel(FDriver->Grab(FMain), 1);
        const TShownLines scrolledUp = *shown;
        TDesktopDriver::WaitUntil(
            [&] {
                rows = EdgeRows(FDriver->Grab(FMain), TEdge::Top);
                return !rows.empty() && rows.front().Label == scrolledUp.Top;
            },
            DialogTimeout);
        window = Keep(FMain, "04g-follow-scrolled-up");
        ASSERT_FALSE(rows.empty()) << FDriver->ReadText(window.copy(ShortLinesViewRect(window)));
        ASSERT_EQ(rows.front().Label, scrolledUp.Top)
            << "the status bar and the view disagree on the first line";

        const QRect statusBar(0, window.height() - 22, window.width(), 22);
        AppendLines(growing, {FollowedLogLine(newLast + 1, "written while scrolled up")});
        EXPECT_TRUE(WaitForChange(statusBar, window, FollowTimeout))
            << "the status bar did not follow the file";
        shown = WaitForShownLines([&](const TShownLines& s) { return s.Count == newLast + 1; },
                                  DialogTimeout);
        ASSERT_TRUE(shown) << Panel(FDriver->Grab(FMain), 1);
        EXPECT_EQ(shown->Count, newLast + 1) << "the range does not count the new line";
        EXPECT_EQ(shown->Top, scrolledUp.Top) << "the view moved";
        EXPECT_EQ(shown->Bottom, scrolledUp.Bottom) << "the view moved";
        EXPECT_EQ(WaitForTotalLines(newLast + 1, DialogTimeout), newLast + 1);
        TDesktopDriver::WaitUntil(
            [&] {
                rows = EdgeRows(FDriver->Grab(FMain), TEdge::Top);
                return !rows.empty() && rows.front().Label == scrolledUp.Top;
            },
            DialogTimeout);
        window = Keep(FMain, "04h-follow-stays");
        ASSERT_FALSE(rows.empty()) << FDriver->ReadText(window.copy(ShortLinesViewRect(window)));
        EXPECT_EQ(rows.front().Label, scrolledUp.Top) << "the view's first line changed";

        // Alt+V, F: View > "Follow File" off; the tool button looks as before. A line written
        // now is not counted in the time following would show it, but Apply reads the file as
        // it is.
        FDriver->Key("alt+v");
        const TWindowId menu = WaitForOtherWindow({FMain});
        ASSERT_NE(menu, 0u) << "no View menu" << State();
        Keep(menu, "04i-view-menu-following");
        FDriver->Key("f");
        WaitUntilGone(menu);
        EXPECT_TRUE(TDesktopDriver::WaitUntil(
            [&] {
                return FDriver->Grab(FMain).copy(FollowButtonRect) ==
                       notFollowing.copy(FollowButtonRect);
            },
            DialogTimeout))
            << "the Follow File button still shows following";
        window = Keep(FMain, "04j-follow-off");
        AppendLines(growing, {FollowedLogLine(newLast + 2, "written after following ends")});
        EXPECT_FALSE(WaitForChange(statusBar, window, FollowTimeout))
            << "the status bar changed: " << Panel(FDriver->Grab(FMain), 0);
        // Ctrl+G, Enter: Apply from "Form Line".
        FDriver->Key("ctrl+g Return");
        EXPECT_EQ(WaitForTotalLines(newLast + 2, DialogTimeout), newLast + 2);
        Keep(FMain, "04k-apply-after-follow");

        // Back to "End To Begin" for the steps after this one.
        ASSERT_TRUE(BackFromWholeFileToEndToBegin(*loadType));
    }

    // 4e. Filtering out DEBUG: a log whose lines name levels gets a box per level under the
    // view; a click on DEBUG hides its lines and the lines under them, and the view shows the
    // rest in "Whole File", each labelled with its own line number.
    {
        StepStarted();
        SCOPED_TRACE("4e. Filter out DEBUG");
        OpenWithKeyboard(levels);
        const QRect filterBar = [&] {
            const QImage window = FDriver->Grab(FMain);
            // The bar alone, above the status bar: the view's rows above it name levels too.
            return QRect(0, window.height() - 22 - 30, window.width(), 30);
        }();
        std::optional<QRect> debugBox;
        TDesktopDriver::WaitUntil(
            [&] {
                debugBox = FDriver->FindText(FMain, "DEBUG", filterBar);
                return debugBox.has_value();
            },
            DialogTimeout);
        Keep(FMain, "04l-level-boxes");
        ASSERT_TRUE(debugBox) << "no DEBUG box on the filter bar";
        FDriver->Click(FMain, debugBox->center());
        std::vector<TViewLine> rows;
        // From "End To Begin" the view stays near the lines it showed: Ctrl+Home to the first.
        TDesktopDriver::WaitUntil(
            [&] {
                FDriver->Click(FMain, QPoint(400, 200)); // into the view
                FDriver->Key("ctrl+Home");
                rows = TopViewLines();
                return LabelsInStep(rows, 0).size() >= 15;
            },
            LoadTimeout);
        const QImage window = Keep(FMain, "04m-debug-filtered-out");
        const std::string viewText = FDriver->ReadText(window.copy(ViewRect(window)), 6);
        const std::vector<std::int64_t> labels = LabelsInStep(rows, 0);
        ASSERT_GE(labels.size(), 15u) << viewText;
        EXPECT_EQ(viewText.find("DEBUG"), std::string::npos) << viewText;
        EXPECT_EQ(viewText.find("retry"), std::string::npos) << viewText;
        // The rows read are lines shown, in order, none left out between two read one after
        // the other (OCR may skip a row, never invent one).
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(ShownWithoutDebug(labels[i])) << labels[i];
            if (i > 0)
                EXPECT_GT(labels[i], labels[i - 1]);
        }
        EXPECT_EQ(labels.front(), 1) << viewText;
        EXPECT_NE(OcrFolded(Panel(window, 1)).find(OcrFolded("360 shown")), std::string::npos)
            << Panel(window, 1);

        // Back to "End To Begin" for the steps after this one.
        ASSERT_TRUE(BackFromWholeFileToEndToBegin(*loadType));
    }

    // 4f. Go to Time with the keyboard: Ctrl+T on a log whose lines carry times, a time of
    // day, Enter. The first line at or after it (12:03:22.5 falls between lines 2467 and 2468)
    // is shown with its number, read back by OCR; from "End To Begin" a window of lines from a
    // start line opens with it in its middle, as Find does.
    {
        StepStarted();
        SCOPED_TRACE("4f. Ctrl+T, a time, Enter");
        OpenWithKeyboard(timed);
        // Once the file shows: into the view, Ctrl+T.
        TWindowId dialog = 0;
        TDesktopDriver::WaitUntil(
            [&] {
                FDriver->Click(FMain, QPoint(400, 200));
                FDriver->Key("ctrl+t");
                dialog = WaitForOtherWindow({FMain});
                return dialog != 0;
            },
            LoadTimeout);
        ASSERT_NE(dialog, 0u) << "no Go to Time dialog" << State();
        EXPECT_EQ(FDriver->WindowName(dialog), "Go to Time");
        Keep(dialog, "04n-go-to-time");
        FDriver->Type("12:03:22.5");
        FDriver->Key("Return");
        WaitUntilGone(dialog);
        EXPECT_TRUE(PanelReads(1, "From line 2418 to line 2517"));
        // The caret stands at the start of the line gone to, where it would blot its text: the
        // rows are read with the caret moved to the first one's end.
        std::vector<TViewLine> rows;
        TDesktopDriver::WaitUntil(
            [&] {
                rows = TopViewLines();
                return ShowsLine(rows, TimedLogTarget, TimedLogWords);
            },
            LoadTimeout);
        const QImage window = Keep(FMain, "04o-went-to-time");
        EXPECT_TRUE(ShowsLine(rows, TimedLogTarget, TimedLogWords))
            << FDriver->ReadText(window.copy(ViewRect(window)));
        // Back to "End To Begin" for the steps that follow.
        ASSERT_TRUE(BackFromBeginToEndToEndToBegin());
    }

    // 5. A UTF-16 file: panel 2 names its encoding.
    {
        StepStarted();
        SCOPED_TRACE("5. UTF-16 file");
        OpenWithKeyboard(unicode);
        EXPECT_TRUE(PanelReads(2, "Unicode"));
        const QImage window = Keep(FMain, "05-utf16-file");
        EXPECT_NE(OcrFolded(Panel(window, 0)).find(OcrFolded("unicode.txt, Size: ")),
                  std::string::npos)
            << Panel(window, 0);
    }

    // 6. The about box with the version and the program's icon; Check Update with "1.1".
    {
        StepStarted();
        SCOPED_TRACE("6. About and Check Update");
        ChooseMenu("Help", "About Quillory");
        const TWindowId about = WaitForWindow("About", DialogTimeout);
        ASSERT_NE(about, 0u) << "no about box" << State();
        const QImage image = Keep(about, "06a-about");
        const std::string text = FDriver->ReadText(image);
        EXPECT_NE(text.find("Version 1.1 (Release 2 Build 220509)"), std::string::npos) << text;
        // The icon's blue tile and orange quill in the place of the program icon.
        int blue = 0, orange = 0;
        for (int y = 10; y < 70; ++y)
            for (int x = 10; x < 75; ++x) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > 130 && c.red() < 90;
                orange += c.red() > 200 && c.green() > 110 && c.green() < 210 && c.blue() < 90;
            }
        EXPECT_GT(blue, 200) << "the about box shows no icon";
        EXPECT_GT(orange, 20) << "the about box shows no icon";
        FDriver->Focus(about);
        FDriver->Key("Return");
        WaitUntilGone(about);
        // The window manager gets the icon in several sizes.
        const std::string icon =
            FDriver->Shell("xprop -id " + std::to_string(FMain) + " _NET_WM_ICON | head -c 4000");
        EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << icon.substr(0, 200);

        SetVersionAnswer("1.1");
        ChooseMenu("Help", "Check Update");
        const TWindowId check = WaitForWindow("Check Update", DialogTimeout);
        ASSERT_NE(check, 0u) << "no \"Check Update\" dialog" << State();
        EXPECT_EQ(FSite.Requests().size(), 2u);
        const std::string checkText = FDriver->ReadText(Keep(check, "06b-check-update"));
        EXPECT_NE(checkText.find("This is the latest version (1.1) of Quillory"), std::string::npos)
            << checkText;
        FDriver->Focus(check);
        FDriver->Key("space");
        WaitUntilGone(check);
    }

    // 7. The open file goes away; Apply fails, the report goes to the site with the
    // screenshot, and the user is thanked.
    std::string reportedMessage;
    {
        StepStarted();
        SCOPED_TRACE("7. exception report");
        fs::remove(unicode);
        ASSERT_TRUE(FDriver->ClickText(FMain, "Apply", TopPanelRect));
        const TWindowId report = WaitForWindow("Error Message", DialogTimeout);
        ASSERT_NE(report, 0u) << "no exception report" << State();
        const std::string text = FDriver->ReadText(Keep(report, "07a-exception-report"));
        EXPECT_NE(text.find("unicode.txt"), std::string::npos) << text;
        const auto before = FSite.Requests().size();
        ASSERT_TRUE(FDriver->ClickText(report, "Send Report"));
        ASSERT_TRUE(FSite.WaitForRequests(before + 1, DialogTimeout));
        const TRecordedRequest upload = FSite.Requests().back();
        EXPECT_EQ(upload.Method, "POST");
        EXPECT_EQ(upload.Target, "/report_exception.php");
        EXPECT_TRUE(std::regex_match(upload.Header("Content-Type"),
                                     std::regex("multipart/form-data; "
                                                "boundary=[0-9A-Fa-f]{8}_multipart_boundary")))
            << upload.Header("Content-Type");
        const std::string filePart = "Content-Disposition: form-data; name=\"screenshot\"; "
                                     "filename=\"screenshot.jpg\"\r\n"
                                     "Content-Type: application/octet-string\r\n\r\n";
        const auto jpeg = upload.Body.find(filePart);
        ASSERT_NE(jpeg, std::string::npos);
        EXPECT_EQ(upload.Body.substr(jpeg + filePart.size(), 3), "\xFF\xD8\xFF");
        const std::string msgField = "name=\"msg\"\r\n\r\n";
        const auto msg = upload.Body.find(msgField);
        ASSERT_NE(msg, std::string::npos);
        reportedMessage = upload.Body.substr(
            msg + msgField.size(), upload.Body.find("\r\n--", msg) - msg - msgField.size());
        EXPECT_NE(reportedMessage.find("unicode.txt"), std::string::npos) << reportedMessage;

        const TWindowId thanks = WaitForOtherWindow({FMain, report});
        ASSERT_NE(thanks, 0u) << "no thanks" << State();
        const std::string thanksText = FDriver->ReadText(Keep(thanks, "07b-thanks"));
        EXPECT_NE(thanksText.find("Thanks for your report."), std::string::npos) << thanksText;
        FDriver->Focus(thanks);
        FDriver->Key("Return");
        WaitUntilGone(thanks);
    }

    // 7c. File > Merge Files by Time…, the two logs typed in the dialog: a tab of their own
    // shows their lines interleaved by time, each row with its file's name and its own line
    // number there.
    {
        StepStarted();
        SCOPED_TRACE("7c. Merge two logs by time");
        ChooseMenu("File", "Merge Files");
        const TWindowId dialog = WaitForOtherWindow({FMain});
        ASSERT_NE(dialog, 0u) << "no dialog to choose the files" << State();
        FDriver->Focus(dialog);
        FDriver->Type("\"" + web + "\" \"" + db + "\"");
        FDriver->Key("Return");
        WaitUntilGone(dialog);
        EXPECT_TRUE(PanelReads(0, "Merged by time: web.log, db.log", DialogTimeout));
        const QImage window = Keep(FMain, "07c-merged");
        // The merged view has no load type above it: it starts under the tabs.
        const QRect view(0, 40, window.width() - 20, window.height() - 40 - 22 - 18);
        // Blanks as OCR reads them between the gutter's columns vary: compared without them.
        auto squeezed = [](std::string text) {
            std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
            return OcrFolded(text);
        };
        const std::string text = FDriver->ReadText(window.copy(view), 6);
        // web 1 (10:00:00), db 1 (10:00:01), web 2 (10:00:02), web 3, web 4, db 2 (10:00:07):
        // in this order, each row starting with its line number in its own file, then its
        // file's band and name.
        const struct {
            std::string Number;
            std::string Rest;
        } wanted[] = {{"2", "web.log 2026-12-17 10:00:02 GET /page/2"},
                      {"3", "web.log 2026-12-17 10:00:04 GET /page/3"},
                      {"2", "db.log 2026-12-17 10:00:07 query 2"},
                      {"5", "web.log 2026-12-17 10:00:08 GET /page/5"}};
        std::istringstream lines(text);
        std::size_t next = 0;
        for (std::string line; std::getline(lines, line) && next < std::size(wanted);) {
            const std::string row = squeezed(line);
            const std::size_t rest = row.find(squeezed(wanted[next].Rest));
            if (rest == std::string::npos)
                continue;
            EXPECT_EQ(row.substr(0, wanted[next].Number.size()), wanted[next].Number)
                << "row \"" << line << "\"";
            ++next;
        }
        EXPECT_EQ(next, std::size(wanted)) << "rows missing or out of order in:\n" << text;
    }

    // 8. Close File until every tab is closed, Exit: the program ends well and its log holds
    // the error.
    {
        StepStarted();
        SCOPED_TRACE("8. Close File, Exit");
        // One Close File per open file; the last leaves the empty window.
        for (int tab = 0; tab < 10 && !PanelReads(0, "", std::chrono::milliseconds(1000)); ++tab)
            ChooseMenu("File", "Close File");
        EXPECT_TRUE(PanelReads(0, "", DialogTimeout));
        Keep(FMain, "08-closed");
        ChooseMenu("File", "Exit");
        EXPECT_EQ(FApp->WaitForExit(DialogTimeout), 0);
        const std::string exceptionLog = ReadFileBytes(config + "/Quillory/exception.log");
        // "[yyyy-mm-dd hh.nn.ss.zzz] [error]<TAB>" and the message that the report sent.
        const std::regex errorLine(R"(\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\] \[error\]\t)" +
                                   RegexLiteral(reportedMessage) + "\r?\n");
        EXPECT_TRUE(std::regex_search(exceptionLog, errorLine)) << exceptionLog;
        StepStarted();
    }
}

} // namespace

namespace {

// A log whose lines stand after 100,000,000 empty lines, so that its lines have 9-digit line
// numbers: "#N" of the log is line 100,000,000 + N of the file.
constexpr std::int64_t EmptyLinesBeforeTheLog = 100000000;

void WriteLogAfterEmptyLines(const std::string& path) {
    TTempDir dir;
    const std::string log = dir.File("log.log");
    WriteLogLikeFile(log, 256 * 1024);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string empty(1 << 20, '\n');
    for (std::int64_t left = EmptyLinesBeforeTheLog; left > 0;) {
        const auto part = static_cast<std::streamsize>(std::min<std::int64_t>(left, 1 << 20));
        out.write(empty.data(), part);
        left -= part;
    }
    const std::string text = ReadFileBytes(log);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

// `quillory FILE` as a newcomer starts it on a log: the window opens with the file named in its
// title, word wrap off shows the line numbers, and a line number of 9 digits stands apart from
// the text beside it. The picture of that window is the README's. A word double-clicked in
// the view is the PRIMARY selection, as middle-click paste expects.
TEST_F(E2EJourney, QuilloryFileShowsALogWithItsLineNumbers) {
    const std::string log =
        SharedFixture("log-after-100M-empty-lines.log", WriteLogAfterEmptyLines);
    TTempDir work;
    StartWithFile(log, work, "quillory-file-output.txt");

    // The window's title names the file given on the command line, which is open.
    StepStarted();
    const std::string title = "Quillory - " + fs::path(log).filename().string();
    FMain = WaitForWindow(title, LoadTimeout);
    ASSERT_NE(FMain, 0u) << "no window titled \"" << title << "\"" << State();
    EXPECT_TRUE(PanelReads(1, "From line 1 to line 100"));

    StepStarted();
    ChooseMenu("View", "Word Wrap");
    const auto formLine = FDriver->FindText(FMain, "Form Line", TopPanelRect);
    ASSERT_TRUE(formLine) << "no \"Form Line\" label";
    FDriver->Click(FMain, QPoint(formLine->right() + 50, formLine->center().y()));
    FDriver->Key("ctrl+a");
    FDriver->Type(std::to_string(EmptyLinesBeforeTheLog + 1));
    ASSERT_TRUE(FDriver->ClickText(FMain, "Apply", TopPanelRect));
    // The panel widens to the long range; the encoding's panel is empty.
    EXPECT_TRUE(PanelReads(1, "From line 100000001 to line 100000100", LoadTimeout, 320));
    const QImage window = Keep(FMain, "quillory-window");

    // Each line: its 9-digit number, then the log line's date as a word of its own.
    StepStarted();
    const QRect view = ViewRect(window);
    const std::vector<TOcrWord> words = FDriver->ReadWords(window.copy(view), 6);
    int apart = 0;
    std::string joined;
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        const TOcrWord& label = words[i];
        if (label.Line != words[i + 1].Line || !std::regex_match(label.Text, std::regex(R"(\d+)")))
            continue;
        joined += label.Text + " " + words[i + 1].Text + "\n";
        // The line's own number, "#N", is a few words on.
        std::int64_t logLine = -1;
        for (std::size_t j = i + 1; j < words.size() && words[j].Line == label.Line; ++j)
            if (words[j].Text.size() > 1 && words[j].Text[0] == '#') {
                logLine = std::atoll(words[j].Text.c_str() + 1);
                break;
            }
        if (label.Text.size() == 9 && words[i + 1].Text.rfind("2026-12-15", 0) == 0 &&
            std::stoll(label.Text) == EmptyLinesBeforeTheLog + logLine)
            ++apart;
    }
    EXPECT_GE(apart, 10) << "9-digit line numbers read apart from their text:\n" << joined;

    // A word double-clicked in the view becomes the PRIMARY selection.
    StepStarted();
    const auto word = FDriver->FindText(FMain, "2026-12-15", view);
    ASSERT_TRUE(word) << "no date in the view";
    FDriver->Shell("xdotool mousemove --sync --window " + std::to_string(FMain) + " " +
                   std::to_string(word->left() + 3) + " " + std::to_string(word->center().y()) +
                   " click --repeat 2 --delay 80 1");
    std::string primary;
    TDesktopDriver::WaitUntil(
        [&] {
            primary = FDriver->Shell("xclip -o -selection primary 2>/dev/null");
            return primary == "2026";
        },
        DialogTimeout);
    EXPECT_EQ(primary, "2026") << "the double-clicked word is not the PRIMARY selection";
    Keep(FMain, "quillory-window-selected");

    StepStarted();
    ChooseMenu("File", "Exit");
    EXPECT_EQ(FApp->WaitForExit(DialogTimeout), 0);
    StepStarted();
}

// `quillory FILE.gz` on a rotated log kept compressed: the window opens on its decoded lines,
// numbered as in the text, the first read back by OCR with its words.
TEST_F(E2EJourney, QuilloryGzipFileShowsItsDecodedLines) {
    TTempDir work;
    const std::string log = work.File("rotated.log");
    WriteFollowedLog(log);
    const std::string gz = log + ".gz";
    ASSERT_EQ(RunShellCommand("gzip -c " + ShellQuoted(log) + " > " + ShellQuoted(gz)).Status, 0);
    StartWithFile(gz, work, "quillory-gzip-output.txt");

    StepStarted();
    const std::string title = "Quillory - " + fs::path(gz).filename().string();
    FMain = WaitForWindow(title, LoadTimeout);
    ASSERT_NE(FMain, 0u) << "no window titled \"" << title << "\"" << State();
    EXPECT_TRUE(PanelReads(1, "From line 1 to line 100"));

    // The top rows are the decoded text's first lines: "#N" on line N, with its words, beside
    // the line numbers word wrap off shows.
    StepStarted();
    ChooseMenu("View", "Word Wrap");
    QImage window;
    TDesktopDriver::WaitUntil(
        [&] {
            window = FDriver->Grab(FMain);
            return !EdgeRows(window, TEdge::Top).empty();
        },
        DialogTimeout);
    window = Keep(FMain, "quillory-gzip-window");
    const std::vector<TViewLine> rows = EdgeRows(window, TEdge::Top);
    // Line 2 or one of the next: OCR may miss a row, never invent one.
    bool shown = false;
    for (std::int64_t n = 2; n <= 6 && !shown; ++n)
        shown = ShowsLine(rows, n, FollowedLogWords(n));
    EXPECT_TRUE(shown) << "none of lines 2 to 6 read back from the top of the view";

    StepStarted();
    ChooseMenu("File", "Exit");
    EXPECT_EQ(FApp->WaitForExit(DialogTimeout), 0);
    StepStarted();
}
