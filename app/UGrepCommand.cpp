#include "app/UGrepCommand.h"

#include "app/UCommandEncoding.h"
#include "app/UGrepOptions.h"
#include "app/UGrepPrinter.h"
#include "app/UOutputBuffer.h"
#include "diag/ULog.h"
#include "doc/UFileFacts.h"
#include "text/UBlockTextReader.h"
#include "text/UEscapeSequences.h"
#include "text/UFileAccess.h"
#include "text/ULineFilter.h"
#include "text/UTextSearch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <ostream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts the selected lines and tells when reading may stop: at the max count, or at the
// first selected line when only its being there counts (-l, -L, -q).
class TSelection {
public:
    explicit TSelection(const TGrepOptions& options)
        : FMaxCount(options.MaxCount),
          FFirstOnly(options.Quiet || options.Listing != TGrepListing::Lines) {}

    /// One more selected line; returns whether more are wanted.
    bool Take() {
        ++FCount;
        return !FFirstOnly && FCount < FMaxCount;
    }
    std::int64_t Count() const { return FCount; }

private:
    std::int64_t FMaxCount;
    bool FFirstOnly;
    std::int64_t FCount = 0;
};

// The plain search's lines: the whole file searched block by block, as grep -n prints it.
class TSearchedLines : public TSearchSink {
public:
    TSearchedLines(TSelection& selection, TGrepPrinter* printer, const std::string& fileName,
                   bool onlyMatching)
        : FSelection(selection), FPrinter(printer), FFileName(fileName),
          FOnlyMatching(onlyMatching) {}

    bool OnHit(const TSearchHit& hit, std::string_view lineText) override {
        if (FPrinter) {
            if (hit.WholeLine || FOnlyMatching) {
                FPrinter->Selected(hit.LineNumber, lineText);
            } else {
                // A long line was searched in windows: its bytes are read again, piece by piece.
                FPrinter->BeginSelected(hit.LineNumber);
                ForEachPieceOfLine(FFileName, hit.LineOffset, [&](std::string_view piece) {
                    FPrinter->Piece(piece);
                    return true;
                });
                FPrinter->EndLine();
            }
        }
        return FSelection.Take();
    }

private:
    TSelection& FSelection;
    TGrepPrinter* FPrinter;
    const std::string& FFileName;
    bool FOnlyMatching;
};

// Every line through the filter, in order (the level of a line goes on to the lines without
// one under it), with the context around the selected ones; each line matched and printed
// without its escape sequences unless they are asked for raw.
void ScanLines(const TGrepOptions& options, const std::string& fileName, TSelection& selection,
               TGrepPrinter* printer) {
    TLineFilter filter(options.FilterRules());
    TBlockTextReader reader;
    reader.Open(fileName);
    reader.Rewind();
    const std::int64_t after = printer ? options.After.value_or(0) : 0;
    const std::size_t before = printer ? static_cast<std::size_t>(std::min<std::int64_t>(
                                             options.Before.value_or(0), std::int64_t{1} << 40))
                                       : 0;
    std::deque<std::pair<std::int64_t, std::string>> waiting; // may be context before a line
    std::int64_t line = 0;
    std::int64_t afterLeft = 0;
    bool more = true;
    std::string shown; // the line without its escape sequences
    while (reader.HasNextLine()) {
        reader.NextLine();
        ++line;
        const std::string_view text = options.RawEscapes
                                          ? reader.CurrentLineView()
                                          : ShownText(reader.CurrentLineView(), shown);
        if (!more) {
            // The max count reached: the context after the last line, whatever it holds.
            if (afterLeft-- <= 0)
                break;
            printer->Context(line, text);
            continue;
        }
        if (filter.Passes(text)) {
            if (printer) {
                for (const auto& [number, waitingText] : waiting)
                    printer->Context(number, waitingText);
                waiting.clear();
                printer->Selected(line, text);
            }
            afterLeft = after;
            more = selection.Take();
            if (!more && afterLeft == 0)
                break;
        } else if (afterLeft > 0) {
            --afterLeft;
            printer->Context(line, text);
        } else if (before > 0) {
            if (waiting.size() == before)
                waiting.pop_front();
            waiting.emplace_back(line, text);
        }
    }
}

// The null device reads as an empty file; every other file that is not regular is refused.
bool IsNullDevice(const std::string& fileName) {
    struct stat file {};
    struct stat null {};
    return ::stat(fileName.c_str(), &file) == 0 && S_ISCHR(file.st_mode) &&
           ::stat("/dev/null", &null) == 0 && file.st_rdev == null.st_rdev;
}

// What grep says of a FILE it cannot read ("missing.txt: No such file or directory", "logs:
// Is a directory"); nullopt when it opens (other refusals come from the search).
struct TFileProblem {
    std::string Message;
    bool Opened = false; ///< a folder: grep opens it, reads no line and still prints -c and -L
};

std::optional<TFileProblem> FileProblem(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return TFileProblem{fileName + ": " + std::strerror(error), false};
    }
    struct stat file {};
    const bool folder = ::fstat(fd, &file) == 0 && S_ISDIR(file.st_mode);
    ::close(fd);
    if (folder)
        return TFileProblem{fileName + ": " + std::strerror(EISDIR), true};
    return std::nullopt;
}

void Say(const std::string& message, std::ostream& err) {
    TLog::Global().Debug(message);
    err << "quillory: " << message << "\n";
    err.flush();
}

int Trouble(const std::string& message, std::ostream& err) {
    Say(message, err);
    return GrepTrouble;
}

} // namespace

std::string GrepUsage() {
    return "  quillory grep [OPTION]... PATTERN FILE...\n"
           "  quillory grep [OPTION]... -e PATTERN... | -f PATTERN_FILE... FILE...\n"
           "  quillory grep --level=LEVEL[,LEVEL]... [OPTION]... [PATTERN] FILE...\n"
           "                            print each line that matches PATTERN as NUMBER:TEXT,\n"
           "                            as grep -n does, FILE:NUMBER:TEXT with several FILEs\n"
           "                            (-H: always, -h: never); PATTERN is a basic regular\n"
           "                            expression as grep reads it, an extended one with -E,\n"
           "                            a plain text with -F. grep's options: -e PATTERN,\n"
           "                            -f FILE, -i, -v, -w, -x, -c, -o, -l, -L, -q, -s, -H, -h,\n"
           "                            -m NUM, -A NUM, -B NUM, -C NUM, -NUM and their long\n"
           "                            forms; -n and -a are what it always does.\n"
           "                            --level=ERROR,WARN: only lines of those levels (a line\n"
           "                            without one goes with the line above it; alone, with\n"
           "                            one FILE only); exit status 0 when a line of any FILE\n"
           "                            was selected, 1 when none was, 2 on trouble (a FILE\n"
           "                            missing or unreadable: the others are still read),\n"
           "                            unless -q selected a line.\n"
           "                            Lines are matched and printed without their terminal\n"
           "                            escape sequences (colours), as the viewer shows them;\n"
           "                            --raw-escapes: with them, as the bytes are\n";
}

namespace {

// What the run has come to over the files read so far.
struct TGrepRun {
    bool Selected = false; ///< a line of some file was selected
    bool Trouble = false;  ///< some file could not be read, or whole
};

// Searches one FILE of the command line and prints what the options ask of it: its lines,
// its count or its name. Raises EOutputError when the output cannot be written; a file that
// cannot be read is said on err and marked in run.
void GrepFile(const TGrepOptions& options, const std::string& fileName,
              const TSearchPattern* pattern, bool selectsNothing, TGrepPrinter* lines,
              TOutputBuffer& output, TGrepRun& run, std::ostream& err) {
    const std::optional<TFileProblem> problem = FileProblem(fileName);
    if (problem) {
        if (!options.NoFileMessages) {
            output.Flush(); // the lines of the files before come before the message
            Say(problem->Message, err);
        }
        run.Trouble = true;
        if (!problem->Opened)
            return;
    }
    const std::string shownName = options.PrintsFileNames() ? fileName : std::string();
    if (lines)
        lines->StartFile(shownName);
    TSelection selection(options);
    try {
        if (!selectsNothing && !problem && !IsNullDevice(fileName)) {
            LearnEncodingBeforeReadingAll(fileName);
            const bool plainSearch =
                pattern && !options.Invert && !options.HiddenLevels && !options.WantsContext();
            if (plainSearch) {
                TSearchedLines searched(selection, lines, fileName, options.OnlyMatching);
                SearchFile(fileName, *pattern, searched);
            } else {
                ScanLines(options, fileName, selection, lines);
            }
        }
    } catch (const EOutputError&) {
        throw;
    } catch (const EFileError& error) {
        output.FlushAfterFailure();
        if (!options.NoFileMessages)
            Say(error.what(), err);
        run.Trouble = true;
    } catch (const std::exception& error) {
        output.FlushAfterFailure(); // the lines found before stay printed
        Say(fileName + ": " + error.what(), err);
        run.Trouble = true;
    }
    run.Selected = run.Selected || selection.Count() > 0;
    if (!options.Quiet) {
        if (options.Listing == TGrepListing::Lines && options.CountOnly)
            output.Append((shownName.empty() ? "" : shownName + ":") +
                          std::to_string(selection.Count()) + "\n");
        const bool listed =
            options.Listing == TGrepListing::FilesWithMatches
                ? selection.Count() > 0
                : options.Listing == TGrepListing::FilesWithoutMatch && selection.Count() == 0;
        if (listed)
            output.Append(fileName + "\n");
    }
    // As zcat: what could be read is printed, and the run fails.
    if (const std::string damage = CompressedDamageMessage(fileName); !damage.empty()) {
        output.Flush(); // the lines before the message
        if (!options.NoFileMessages)
            Say(damage, err);
        run.Trouble = true;
    }
}

} // namespace

int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TGrepOptions options;
    try {
        options = ParseGrepOptions(args);
    } catch (const EGrepUsage& error) {
        return Trouble(std::string(error.what()) + "\nUsage:\n" + GrepUsage(), err);
    } catch (const EGrepPatternFile& error) {
        return Trouble(error.what(), err);
    }
    // As grep: no pattern to match, or -m 0, selects nothing without reading; only -L has
    // something to say then.
    const bool selectsNothing = options.MaxCount == 0 || (options.Patterns.empty() &&
                                                          !options.LevelsOnly && !options.Invert);
    if (selectsNothing && options.Listing != TGrepListing::FilesWithoutMatch)
        return GrepNoMatch;

    std::unique_ptr<TSearchPattern> pattern;
    if (!options.Patterns.empty()) {
        try {
            pattern = std::make_unique<TSearchPattern>(options.SearchRequest());
        } catch (const EPatternError& error) {
            return Trouble(std::string("invalid pattern: ") + error.what(), err);
        }
        for (const std::string& warning : pattern->Warnings())
            err << "quillory: warning: " << warning << "\n";
    }

    TOutputBuffer output(out);
    const bool printsLines =
        options.Listing == TGrepListing::Lines && !options.CountOnly && !options.Quiet;
    std::optional<TGrepPrinter> printer;
    if (printsLines)
        printer.emplace(output, options.WantsContext(), options.OnlyMatching, pattern.get());
    TGrepRun run;
    try {
        for (const std::string& fileName : options.FileNames) {
            GrepFile(options, fileName, pattern.get(), selectsNothing,
                     printer ? &*printer : nullptr, output, run, err);
            // -q: the answer is known at the first line selected; the files after it are not
            // read, and no trouble before it counts (as grep).
            if (options.Quiet && run.Selected)
                return GrepMatched;
        }
        output.Flush();
    } catch (const EOutputError& error) {
        return Trouble(error.what(), err);
    }
    if (run.Trouble)
        return GrepTrouble;
    return run.Selected ? GrepMatched : GrepNoMatch;
}
