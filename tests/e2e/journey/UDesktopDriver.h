#pragma once

// Drives a real program on an X server of the test's own as a user would: keys and clicks
// through xdotool, the screen read back through screenshots (ImageMagick's import) and OCR
// (tesseract). Coordinates are pixels of a window, 0-based from its top-left corner.

#include "tests/support/UXvfbServer.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

using TWindowId = std::uint64_t;

/// A program started with extra environment variables, its standard output and error going to
/// a file. Killed when the object goes away while it still runs.
class TChildProcess {
public:
    TChildProcess(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& environment,
                  const std::string& outputFile);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    /// True while the process has not ended.
    bool Running();
    /// Waits for the end; the exit status, or -1 on a time-out or when a signal ended it.
    int WaitForExit(std::chrono::milliseconds timeout);
    /// "running", "exited with status N" or "ended by signal N", for a failure's message.
    std::string HowItStands();
    /// The file that holds the process's standard output and error.
    const std::string& OutputFile() const { return FOutputFile; }

private:
    pid_t FPid = -1;
    bool FEnded = false;
    int FStatus = -1;
    int FSignal = 0;
    std::string FOutputFile;
};

/// One word that OCR found, with its box in the pixels of the image that was read.
struct TOcrWord {
    std::string Text;
    QRect Box;
    int Line = 0; ///< words of one text line share this number
};

class TDesktopDriver {
public:
    /// display: the X server every command talks to.
    explicit TDesktopDriver(std::string display);

    /// Runs a shell command with DISPLAY set; its standard output. status gets the exit status.
    std::string Shell(const std::string& command, int* status = nullptr) const;

    /// The visible top-level windows of a process (popup menus included), oldest first.
    std::vector<TWindowId> WindowsOf(pid_t pid) const;
    std::string WindowName(TWindowId window) const;
    /// The window's place on the screen and its size.
    QRect Geometry(TWindowId window) const;
    /// The window's pixels as they are on the screen now.
    QImage Grab(TWindowId window) const;

    void Focus(TWindowId window) const;
    /// Presses keys in xdotool's names ("ctrl+o", "Return") in the focused window.
    void Key(const std::string& keys) const;
    /// Types text into the focused window.
    void Type(const std::string& text) const;
    /// Left click at a point of the window.
    void Click(TWindowId window, QPoint point) const;

    /// The words of an image (or of a part of it), read by OCR; boxes in the image's pixels.
    /// psm: tesseract's page segmentation mode (6 a block of text, 7 one line, 11 sparse).
    std::vector<TOcrWord> ReadWords(const QImage& image, int psm = 11) const;
    /// The text of an image, words joined by single spaces, lines by '\n'.
    std::string ReadText(const QImage& image, int psm = 6) const;
    /// The box of a phrase (words next to each other on one line) in the window, or in an
    /// area of it, read by OCR. Boxes in the window's pixels.
    std::optional<QRect> FindText(TWindowId window, const std::string& phrase,
                                  const QRect& area = QRect()) const;
    /// Clicks the middle of the phrase in the window (or the area of it); false when OCR does
    /// not find it.
    bool ClickText(TWindowId window, const std::string& phrase, const QRect& area = QRect()) const;

    /// Calls probe every 200 ms until it returns true or the time is up; its last result.
    static bool WaitUntil(const std::function<bool()>& probe, std::chrono::milliseconds timeout);

private:
    std::string FDisplay;
};

/// The words of an OCR result joined as ReadText does.
std::string JoinOcrWords(const std::vector<TOcrWord>& words);

// The text with the glyphs OCR takes for one another on widget fonts ("1", "l", "I", "L",
// "|"; "0", "O", "o") made one, so that a text read back compares equal to what was shown
// while any other slip still shows.
std::string OcrFolded(std::string text);

// True when the text read back is what was shown, up to OcrFolded and one glyph more, less or
// changed: OCR splits a "1" beside a capital into two glyphs now and then ("1LGiB" for "1GiB").
bool OcrAlike(const std::string& read, const std::string& shown);
