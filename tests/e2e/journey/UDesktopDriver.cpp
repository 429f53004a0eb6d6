/*
 * Starts a program as a child process and operates its windows by running command-line tools, each
 * through Shell, which sets DISPLAY for it. The child's pid leads to window ids through WindowsOf,
 * and those ids go to the calls that grab, focus, click or search a window. Reading flows from
 * Grab through ReadWords to FindText, whose box ClickText hands to Click. Key and Type name no
 * window, so Focus has to come before them. Nothing but the display name is kept between driver
 * calls, while the child object remembers how its process ended.
 */
#include "tests/e2e/journey/UDesktopDriver.h"

#include "tests/support/UTestFiles.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Makes text one literal shell word. A single quote cannot be escaped inside single quotes, so
// each one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Empty fields between separators are kept, so column positions hold, but an empty field after the
// last separator is not: "a\t\tb\t" gives "a", "" and "b". Callers must check the count before
// indexing.
std::vector<std::string> SplitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

// OCR reads small screen text far better three times larger.
constexpr int OcrScale = 3;

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& environment,
                             const std::string& outputFile)
    : FOutputFile(outputFile) {
    // Everything the child needs is built before fork: the test's server thread runs on.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        // An inherited entry is dropped when the caller sets the same name, so the child sees that
        // name just once, with the caller's value.
        if (!environment.count(entry.substr(0, entry.find('='))))
            variables.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // These arrays hold pointers into variables and argv, so neither may change from here until
    // execve.
    std::vector<char*> envp, args;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Close-on-exec applies to this descriptor alone; the copies dup2 makes for standard output
    // and error stay open in the new program.
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        throw std::runtime_error("cannot write " + outputFile);
    FPid = fork();
    if (FPid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // execve does not search PATH, so argv[0] must be a path to the program. It returns only
        // on failure.
        execve(args[0], args.data(), envp.data());
        // _exit leaves without running the parent's exit handlers or flushing its copied stdio
        // buffers a second time. The failed start later shows as exit status 127.
        _exit(127);
    }
    close(out);
    if (FPid < 0)
        throw std::runtime_error("fork failed");
}

// Asking Running first means a child that has already been reaped is never signalled, as its pid
// may belong to another process by then. The wait after SIGKILL keeps a zombie from staying
// behind.
TChildProcess::~TChildProcess() {
    if (Running()) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
}

bool TChildProcess::Running() {
    if (FEnded)
        return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child lives. Once it returns the pid the child is
    // reaped and its status can't be fetched again, hence the saved fields and the early return
    // above.
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FEnded = true;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        FSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return !FEnded;
}

std::string TChildProcess::HowItStands() {
    // This call also refreshes FStatus and FSignal, which are meaningful only after the end has
    // been seen.
    if (Running())
        return "running";
    if (FSignal != 0)
        return "ended by signal " + std::to_string(FSignal);
    return "exited with status " + std::to_string(FStatus);
}

// A time-out leaves the process running. As -1 also stands for an end by signal, HowItStands tells
// the two apart.
int TChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    TDesktopDriver::WaitUntil([this] { return !Running(); }, timeout);
    return FEnded ? FStatus : -1;
}

TDesktopDriver::TDesktopDriver(std::string display) : FDisplay(std::move(display)) {}

// The command goes to the shell unquoted, so callers quote their own arguments. The DISPLAY prefix
// covers just the first simple command, not later ones in a pipeline or list.
std::string TDesktopDriver::Shell(const std::string& command, int* status) const {
    std::string output;
    FILE* pipe = popen(("DISPLAY=" + FDisplay + " " + command).c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    // The output is read to its end before this wait; otherwise a command with more output than
    // the pipe holds could block.
    const int result = pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// No match prints nothing and gives an empty list, so a caller can poll until a window appears.
std::vector<TWindowId> TDesktopDriver::WindowsOf(pid_t pid) const {
    std::vector<TWindowId> windows;
    std::istringstream lines(
        Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            windows.push_back(std::stoull(line));
    return windows;
}

std::string TDesktopDriver::WindowName(TWindowId window) const {
    std::string name = Shell("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// Parses lines such as "WIDTH=800". A key that was not printed reads as 0 through operator[], so a
// failed query gives an empty rectangle at 0,0.
QRect TDesktopDriver::Geometry(TWindowId window) const {
    std::map<std::string, int> values;
    std::istringstream lines(
        Shell("xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

QImage TDesktopDriver::Grab(TWindowId window) const {
    TTempDir dir;
    const std::string file = dir.File("window.png");
    Shell("import -window " + std::to_string(window) + " " + Quoted(file) + " 2>/dev/null");
    // The image is loaded before dir is destroyed at the end of the scope. When no file was
    // written, the result is a null QImage.
    return QImage(QString::fromStdString(file));
}

void TDesktopDriver::Focus(TWindowId window) const {
    // --sync waits until the window really has the focus, so keys sent next do not land in another
    // one.
    Shell("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
}

void TDesktopDriver::Key(const std::string& keys) const {
    // keys is left unquoted, so "Tab Return" reaches xdotool as two keys pressed in turn.
    Shell("xdotool key --clearmodifiers " + keys);
}

void TDesktopDriver::Type(const std::string& text) const {
    Shell("xdotool type --clearmodifiers --delay 20 " + Quoted(text));
}

void TDesktopDriver::Click(TWindowId window, QPoint point) const {
    // --sync waits for the pointer to move: some 16 s when it already stands on the point. A
    // step beside the point first makes the move to it a real one.
    const std::string id = std::to_string(window);
    // One xdotool run does the steps in order: for the point 10,5 it moves to 11,5, then to 10,5
    // with the wait, then presses button 1.
    Shell("xdotool mousemove --window " + id + " " + std::to_string(point.x() + 1) + " " +
          std::to_string(point.y()) + " mousemove --sync --window " + id + " " +
          std::to_string(point.x()) + " " + std::to_string(point.y()) + " click 1");
}

std::vector<TOcrWord> TDesktopDriver::ReadWords(const QImage& image, int psm) const {
    TTempDir dir;
    const std::string file = dir.File("ocr.png");
    // Grey, three times larger, with a white margin: the settings under which tesseract reads
    // the 8- to 10-pixel text of widgets reliably.
    QImage large = image.convertToFormat(QImage::Format_Grayscale8)
                       .scaled(image.width() * OcrScale, image.height() * OcrScale,
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The 40 extra pixels are a margin of 20 on each side, which the box arithmetic below takes
    // off again.
    QImage framed(large.width() + 40, large.height() + 40, QImage::Format_Grayscale8);
    framed.fill(255);
    // Copied row by row because QImage pads each row to a multiple of four bytes, so a row can be
    // longer than its width.
    for (int y = 0; y < large.height(); ++y)
        std::copy_n(large.constScanLine(y), large.width(), framed.scanLine(y + 20) + 20);
    framed.save(QString::fromStdString(file));
    const std::string tsv =
        Shell("tesseract " + Quoted(file) + " - --psm " + std::to_string(psm) + " tsv 2>/dev/null");
    std::vector<TOcrWord> words;
    std::istringstream lines(tsv);
    std::string line;
    std::getline(lines, line); // the column names
    while (std::getline(lines, line)) {
        // level page block paragraph line word left top width height confidence text
        const auto fields = SplitFields(line, '\t');
        // Level 5 rows are words; the other levels describe pages, blocks, paragraphs and lines.
        // The size test comes first, as it guards the indexing after it.
        if (fields.size() < 12 || fields[0] != "5" || fields[11].empty())
            continue;
        TOcrWord word;
        word.Text = fields[11];
        // Undoes the margin, then the scale: a left edge of 50 becomes 30, then 10. The sizes get
        // one pixel more, so that rounding down does not cut the word short.
        const int left = std::stoi(fields[6]) - 20, top = std::stoi(fields[7]) - 20;
        word.Box = QRect(left / OcrScale, top / OcrScale, std::stoi(fields[8]) / OcrScale + 1,
                         std::stoi(fields[9]) / OcrScale + 1);
        word.Line =
            std::stoi(fields[2]) * 1000000 + std::stoi(fields[3]) * 1000 + std::stoi(fields[4]);
        words.push_back(word);
    }
    return words;
}

std::string JoinOcrWords(const std::vector<TOcrWord>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += words[i].Line == words[i - 1].Line ? " " : "\n";
        text += words[i].Text;
    }
    return text;
}

std::string TDesktopDriver::ReadText(const QImage& image, int psm) const {
    return JoinOcrWords(ReadWords(image, psm));
}

// Returns the first match of the first mode that has one. Words must match exactly, without
// OcrFolded's leniency, and phrase must hold at least one word, since an empty one matches without
// a look at the screen.
std::optional<QRect> TDesktopDriver::FindText(TWindowId window, const std::string& phrase,
                                              const QRect& area) const {
    std::vector<std::string> wanted;
    std::istringstream in(phrase);
    for (std::string word; in >> word;)
        wanted.push_back(word);
    // A few words on a large empty page can escape tesseract's layout analysis; an area
    // around them helps.
    const QImage whole = Grab(window);
    const QRect part = area.isNull() ? whole.rect() : area.intersected(whole.rect());
    const QImage image = whole.copy(part);
    // Sparse text first; a focused button's frame can hide its caption from that mode, so the
    // block modes are asked next.
    for (const int psm : {11, 6, 4}) {
        const auto words = ReadWords(image, psm);
        // Adding on the left avoids an unsigned underflow when fewer words were read than wanted.
        // With 3 words read and 2 wanted, first takes 0 and 1.
        for (std::size_t first = 0; first + wanted.size() <= words.size(); ++first) {
            bool match = true;
            QRect box;
            for (std::size_t k = 0; k < wanted.size() && match; ++k) {
                const TOcrWord& word = words[first + k];
                match = word.Text == wanted[k] && word.Line == words[first].Line;
                box = box.united(word.Box);
            }
            if (match)
                return box.translated(part.topLeft());
        }
    }
    return std::nullopt;
}

// Looks at the screen once, without waiting for the phrase to appear.
bool TDesktopDriver::ClickText(TWindowId window, const std::string& phrase,
                               const QRect& area) const {
    const auto box = FindText(window, phrase, area);
    if (box)
        Click(window, box->center());
    return box.has_value();
}

bool TDesktopDriver::WaitUntil(const std::function<bool()>& probe,
                               std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The probe runs before the clock is checked, so it is called at least once even with a
        // zero timeout, and once more after the last sleep. The call can therefore outlast the
        // timeout by a sleep and a probe.
        if (probe())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Works on its own copy; "Hello 10" becomes "He110 10". Both sides of a comparison must be folded.
std::string OcrFolded(std::string text) {
    for (char& c : text)
        if (c == 'l' || c == 'I' || c == 'L' || c == '|')
            c = '1';
        else if (c == 'O' || c == 'o')
            c = '0';
    return text;
}

bool OcrAlike(const std::string& read, const std::string& shown) {
    const std::string a = OcrFolded(read);
    const std::string b = OcrFolded(shown);
    // Edit distance of at most 1, without the full table.
    if (a == b)
        return true;
    const std::size_t lengthGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (lengthGap > 1)
        return false;
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    // The common tail may not overlap the common head, or the subtractions below would wrap. For
    // "aa" and "a" the head is 1 and the tail 0, leaving one glyph and none.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    // At most one glyph may remain on either side. "1LGiB" folds to "11GiB"; against "1GiB" the
    // head is 1 and the tail 3, leaving 1 and 0, so they are alike. "abcd" and "axyd" leave 2 each
    // and are not.
    return a.size() - head - tail <= 1 && b.size() - head - tail <= 1;
}
