/*
 * Sorts the arguments into a request for the viewer window or a command that writes to a stream
 * and yields an exit status. RunCommandLine first takes out the encoding option, since that choice
 * stands for the whole process and has to precede any reading. It then hands grep and merge to
 * their own runners and answers --version and --help; what is left goes through ParseCommand into
 * a TCommand and on to one Run function. Those functions share one TOutputBuffer, flushed before
 * the status is decided. Bad usage travels as EUsageError and reading failures as other
 * exceptions, and both end as a message and a status.
 */
#include "app/UCommandLineRun.h"

#include "app/UCommandEncoding.h"
#include "app/UEncodingOption.h"
#include "app/UGrepCommand.h"
#include "app/UHeadFromTime.h"
#include "app/UMergeCommand.h"
#include "app/UOutputBuffer.h"
#include "diag/ULog.h"
#include "diag/UProductInfo.h"
#include "doc/UFileFacts.h"
#include "text/UEncodingChoice.h"
#include "text/UFileAccess.h"
#include "text/UFileLineCountCache.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"
#include "text/ULineList.h"
#include "text/UPartTextLoader.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace {

constexpr const char* OpenOption = "--open";
constexpr const char* MergeOption = "--merge";

// The commands of the command-line run. A first argument that is none of them and no option
// names a file for the viewer.
constexpr std::string_view CommandNames[] = {"count", "info", "head", "tail", "grep", "merge"};

// The match is exact, so "./count" or "Count" is no command and can name a file for the viewer.
bool IsCommandName(std::string_view name) {
    return std::find(std::begin(CommandNames), std::end(CommandNames), name) !=
           std::end(CommandNames);
}

// One dash is enough here, whereas ParseCommand treats only arguments beginning with two dashes as
// options. An empty argument is not an option.
bool IsOption(std::string_view arg) {
    return !arg.empty() && arg.front() == '-';
}
// Lines asked of the loader per call, so that a long window never sits whole in memory.
constexpr std::int64_t HeadLinesPerLoad = 65536;

constexpr std::int64_t DefaultStartLine = 1;
constexpr std::int64_t DefaultLineCount = 100;
// The usage text gives 1M as the default, so the first entry of TailBufferSizes has to stay that
// size.
constexpr std::int32_t DefaultTailBuffer = TailBufferSizes[0].Bytes;

// A command line that does not follow the usage.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every message of the command-line run begins like this.
constexpr const char* MessagePrefix = "quillory: ";

// What ParseCommand makes of the arguments. Fields that do not belong to the named command keep
// their defaults, because an option is accepted only together with its own command.
struct TCommand {
    std::string Name;
    std::string FileName;
    std::int64_t StartLine = DefaultStartLine;
    // For tail, 0 asks for the whole tail instead of a number of lines.
    std::int64_t LineCount = DefaultLineCount;
    std::int32_t TailBuffer = DefaultTailBuffer;
    bool Exact = false;                 // count: through the line index, for any size
    std::optional<TTimeInput> FromTime; // head: from the first line at or after it
};

// The whole text has to be the number: "12k" parses as 12 but stops at the "k" and is refused, as
// is "+5", which from_chars does not accept. "-5" parses and then fails the lower bound, and a
// value too large for 64 bits comes back as an error code. Both bounds are themselves allowed.
std::int64_t ParseCount(const std::string& option, const std::string& text, std::int64_t lowest,
                        std::int64_t highest) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest)
        throw EUsageError(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                          std::to_string(highest) + ", not \"" + text + "\"");
    return value;
}

std::int32_t ParseTailBuffer(const std::string& text) {
    if (const std::optional<std::int32_t> bytes = TailBufferBytes(text))
        return *bytes;
    throw EUsageError("--buffer takes 1M, 10M or 100M, not \"" + text + "\"");
}

// The parser's own reason is put after the text as typed, so the user sees which part of the
// command line was not understood.
TTimeInput ParseFromTime(const std::string& text) {
    std::string problem;
    if (const std::optional<TTimeInput> time = ParseTimeInput(text, &problem))
        return *time;
    throw EUsageError("--from-time \"" + text + "\": " + problem);
}

// Options are accepted before or after the file, as "--name value" or "--name=value".
TCommand ParseCommand(const std::vector<std::string>& args) {
    TCommand command;
    command.Name = args.at(0);
    const bool isHead = command.Name == "head";
    const bool isTail = command.Name == "tail";
    if (!IsCommandName(command.Name))
        throw EUsageError("unknown command \"" + command.Name + "\"");

    // A flag of its own rather than a test of FileName, so that an empty argument also counts as
    // the file and a second file after it is still refused.
    bool haveFile = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A single dash does not make an option here: "count -x" reads the file "-x". A name that
        // begins with two dashes needs "--" before it, as in "count -- --old.log"; after that,
        // each argument is taken as a file.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (haveFile)
                throw EUsageError("more than one file: \"" + arg + "\"");
            command.FileName = arg;
            haveFile = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Has to be matched before the general case below, which expects a value: "count --exact
        // a.log" would otherwise consume a.log as the value of --exact and leave the command
        // without a file.
        if (arg == "--exact" && command.Name == "count") {
            command.Exact = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        // Only the first "=" separates, so a value may contain more of them.
        if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else {
            if (i + 1 >= args.size())
                throw EUsageError(arg + " needs a value");
            value = args[++i];
        }
        // Each option is tied to its command, so "--lines" after info ends in the last branch. The
        // upper limit for tail is that of a 32-bit integer because RunTail narrows the count to
        // one; head counts in 64 bits. An option given twice keeps its last value.
        if (name == "--lines" && isHead)
            command.LineCount =
                ParseCount(name, value, 0, std::numeric_limits<std::int64_t>::max());
        else if (name == "--lines" && isTail)
            command.LineCount =
                ParseCount(name, value, 0, std::numeric_limits<std::int32_t>::max());
        else if (name == "--from" && isHead)
            command.StartLine =
                ParseCount(name, value, 1, std::numeric_limits<std::int64_t>::max());
        else if (name == "--from-time" && isHead)
            command.FromTime = ParseFromTime(value);
        else if (name == "--buffer" && isTail)
            command.TailBuffer = ParseTailBuffer(value);
        else
            throw EUsageError("\"" + name + "\" is not an option of " + command.Name);
    }
    if (!haveFile)
        throw EUsageError(command.Name + " needs a FILE");
    if (command.FromTime && command.StartLine != DefaultStartLine)
        throw EUsageError("--from and --from-time cannot be given together");
    return command;
}

// The window's target for head: every line appended goes straight to the output, followed
// by LF, so only one load's lines are ever held.
class TOutputLineList : public TLineList {
public:
    // Only a reference is kept, so the output buffer has to outlive this list.
    explicit TOutputLineList(TOutputBuffer& output) : FOutput(output) {}
    // Load empties its target before the first lines; nothing has been written by then.
    void Clear() override {}
    // The count grows although no line is kept: RunHead reads its progress from it, so each line
    // passed on has to be counted.
    void AppendLines(std::vector<std::string>&& lines) override {
        for (const std::string& line : lines) {
            FOutput.Append(line);
            FOutput.Append("\n", 1);
        }
        FCount += lines.size();
    }
    std::size_t Count() const override { return FCount; }

private:
    TOutputBuffer& FOutput;
    // Lines passed on so far, not lines held.
    std::size_t FCount = 0;
};

// With a start time HeadFromTime does all the work and passes each line to the callback; otherwise
// the loader fills a TOutputLineList in steps of at most HeadLinesPerLoad lines.
void RunHead(const TCommand& command, TOutputBuffer& output, std::ostream& err) {
    if (command.FromTime) {
        const std::string note = HeadFromTime(command.FileName, *command.FromTime,
                                              command.LineCount, [&](std::string_view line) {
                                                  output.Append(line.data(), line.size());
                                                  output.Append("\n", 1);
                                              });
        // The note goes to the error stream, so that the output holds nothing but lines of the
        // file. It does not change the exit status.
        if (!note.empty())
            err << MessagePrefix << note << "\n";
        return;
    }
    TOutputLineList lines(output);
    TPartTextLoader loader;
    // A kept index of the file as it is spares reading the lines before the start line.
    if (command.StartLine > 1) {
        // The index has to be given to the loader before Load, which is where the start line is
        // looked for. Without a fitting index the loader works all the same, only by reading its
        // way there.
        if (auto kept = KeptIndexOfUnchangedFile(command.FileName))
            loader.SetLineIndex(std::move(kept));
    }
    auto shown = [&] { return static_cast<std::int64_t>(lines.Count()); };
    loader.Load(command.FileName, command.StartLine, std::min(command.LineCount, HeadLinesPerLoad),
                lines);
    // Each step asks for what is still missing, up to the limit per load: 150000 lines are asked
    // for as 65536, 65536 and 18928 when every load is filled.
    while (shown() < command.LineCount && loader.HasMore()) {
        const std::int64_t before = shown();
        loader.LoadMore(std::min(command.LineCount - before, HeadLinesPerLoad));
        // A load that added nothing ends the loop even if the loader still reports more; otherwise
        // the same request would repeat forever.
        if (shown() == before)
            break;
    }
    loader.Close();
}

void RunTail(const TCommand& command, TOutputBuffer& output) {
    if (command.LineCount == 0) {
        // The whole tail: streamed from the file, never held whole.
        ForEachTailPiece(command.FileName, command.TailBuffer,
                         [&output](std::string_view piece) { output.WriteThrough(piece); });
        return;
    }
    // The cast loses nothing, because ParseCommand limits the --lines of tail to the 32-bit
    // maximum. Unlike the whole tail above, this window is built as one string before it is
    // written.
    const std::string window = ReadTailWindow(command.FileName, command.TailBuffer,
                                              static_cast<std::int32_t>(command.LineCount));
    output.WriteThrough(window);
}

// The suffix is what tells an estimate from a real count, so 1200 estimated lines read "1200
// (estimated)".
std::string CountText(const TCountLineResult& count) {
    return std::to_string(count.LineCount) + (count.Estimated ? " (estimated)" : "");
}

// With --exact the line index is built over the file, or taken from the kept ones, and its count
// is printed without a suffix. Without it the number comes from the line count cache and may be an
// estimate.
void RunCount(const TCommand& command, TOutputBuffer& output) {
    if (command.Exact) {
        const auto index = TLineIndexScan::Build(command.FileName, 0, KeptIndexStore());
        output.Append(std::to_string(index->LineCount()) + "\n");
        return;
    }
    output.Append(CountText(TFileLineCountCache::GetLineCount(command.FileName)) + "\n");
}

// All facts are gathered before the single Append, so a failure in any of them leaves no
// half-finished information in the output.
void RunInfo(const TCommand& command, TOutputBuffer& output) {
    const TCountLineResult& count = TFileLineCountCache::GetLineCount(command.FileName);
    const std::string encoding = DetectEncodingName(command.FileName);
    std::string line = FileInfoLine(command.FileName, FormatFileSize(command.FileName), count);
    if (const std::string compressed = CompressedFileText(command.FileName); !compressed.empty())
        line += ", " + compressed;
    output.Append(line + "\n" + encoding + "\n");
}

// One line naming the file and the reason; the log keeps it as the error said it, the user
// reads it after the program's name.
std::string FailureText(const std::string& fileName, const std::exception& error) {
    // These two error types carry a complete message. Anything else gets the file's name added,
    // and an output error must not pass through that wording, which would blame the reading of the
    // file.
    if (dynamic_cast<const EFileError*>(&error) || dynamic_cast<const EOutputError*>(&error))
        return error.what();
    return "Cannot read file \"" + fileName + "\": " + error.what();
}

// Returns the status so that callers can report and leave in one statement. The log receives the
// problem alone, while the user also gets the whole usage text.
int UsageError(const std::string& problem, std::ostream& err) {
    TLog::Global().Debug(problem);
    err << MessagePrefix << problem << "\n" << CommandLineUsage();
    err.flush();
    return ExitUsageError;
}

} // namespace

// An empty result means that the arguments are not for the viewer, or that there are none, which
// StartsViewer tests separately. A request without files comes from "--open" alone.
std::optional<TViewerRequest> ParseViewerRequest(const std::vector<std::string>& args) {
    if (args.empty())
        return std::nullopt;
    const bool open = args[0] == OpenOption;
    // "--open" begins with a dash itself, so it has to be exempted before the option test.
    if (!open && (IsOption(args[0]) || IsCommandName(args[0])))
        return std::nullopt;
    TViewerRequest request;
    // After --open every argument is a file, as a file manager passes them; after a first
    // file, an argument that looks like an option is one, and only --merge is known.
    request.FilesToOpen.assign(args.begin() + (open ? 1 : 0), args.end());
    // "a.log b.log --merge" becomes two files with Merge set. "--open --merge" has nothing before
    // the last argument, so there "--merge" stays as the name of a file.
    if (!request.FilesToOpen.empty() && request.FilesToOpen.back() == MergeOption &&
        (!open || request.FilesToOpen.size() > 1)) {
        request.FilesToOpen.pop_back();
        request.Merge = true;
    }
    // Stepping past the first file is valid: without --open the first argument is no option, so it
    // is never the "--merge" removed above and at least one entry remains. A "--merge" between two
    // files is still in the list here and makes the whole request invalid.
    if (!open && std::any_of(request.FilesToOpen.begin() + 1, request.FilesToOpen.end(),
                             [](const std::string& arg) { return IsOption(arg); }))
        return std::nullopt;
    return request;
}

bool StartsViewer(const std::vector<std::string>& args) {
    return args.empty() || ParseViewerRequest(args).has_value();
}

// The locale is set for the whole process and before any command runs. RunCommandLine itself
// leaves it alone, so it can be called with other streams without this side effect.
int RunCommandLineInUserLocale(const std::vector<std::string>& args) {
    std::setlocale(LC_ALL, "");
    return RunCommandLine(args, std::cout, std::cerr);
}

// Turns an exception that left the command-line run, as caught in TApp::Run, into a message and a
// status, so it does not reach the handler that ends the process.
int CommandLineRunFailed(const std::string& appName, const std::exception& error) {
    // Logged in memory like every command-line error; the exit status still tells the caller
    // that the run failed.
    TLog::Global().Debug(error.what());
    std::cerr << appName << ": " << error.what() << std::endl;
    return ExitFileError;
}

// The defaults and sizes are typed out in this text and not taken from the constants, so a change
// to DefaultLineCount or to the tail buffer sizes has to be repeated here.
std::string CommandLineUsage() {
    return std::string(
               "Usage: quillory [FILE | COMMAND FILE [OPTIONS]]\n"
               "With no arguments, the viewer starts.\n"
               "  quillory FILE...          start the viewer with each FILE opened in a tab; a "
               "file\n"
               "                            named like a command is given as ./count\n"
               "  quillory FILE... --merge  the same, the files shown merged by their times\n"
               "  quillory --open [FILE...]\n"
               "                            the same, as file managers do\n"
               "Commands (no window):\n"
               "  quillory --version        print the version\n"
               "  quillory --help           print this text\n"
               "  quillory count FILE       print the number of lines; files over 256 MiB are\n"
               "                            estimated from their first 256 MiB (\" (estimated)\")\n"
               "  quillory count --exact FILE\n"
               "                            print the exact number of lines for any size, through\n"
               "                            the file's line index, kept for later runs\n"
               "  quillory info FILE        print the file, its size and line count, then its\n"
               "                            encoding\n"
               "  quillory head FILE [--from N] [--lines M]\n"
               "                            print M lines (default 100) from line N (default 1) "
               "on,\n"
               "                            each as UTF-8 followed by LF; a line over 16 MiB is\n"
               "                            cut there and ends in a note of the bytes left out;\n"
               "                            a kept line index of the file finds line N without\n"
               "                            reading the lines before it\n"
               "  quillory head FILE --from-time TIME [--lines M]\n"
               "                            the same from the first line at or after TIME:\n"
               "                            2026-12-17 14:32[:05[.250]], a time of day 14:32 (on\n"
               "                            the date of the file's first time) or -15m, -2h, "
               "-30s,\n"
               "                            -1d back from its last time; lines without a time\n"
               "                            take the time of the line above\n"
               "  quillory tail FILE [--buffer 1M|10M|100M] [--lines M]\n"
               "                            print the last M lines (default 100) of the last 1, "
               "10\n"
               "                            or 100 MiB of the file (default 1M), each followed by\n"
               "                            CR LF, or that whole tail when it holds no more "
               "lines;\n"
               "                            --lines 0 prints the whole tail; a UTF-16 tail is\n"
               "                            decoded to UTF-8, any other printed as its bytes "
               "are\n") +
           GrepUsage() + MergeUsage() + EncodingOptionUsage() +
           "Only regular files are read. Messages begin with \"quillory: \".\n"
           "Exit status: 0 done, 1 the file could not be read or the output not written,\n"
           "2 a bad command or option\n"
           "(grep: 0 a line matched, 1 none did, 2 a bad pattern, option or file).\n";
}

int RunCommandLine(const std::vector<std::string>& givenArgs, std::ostream& out,
                   std::ostream& err) {
    if (givenArgs.empty())
        return UsageError("no command", err);
    // The encoding a command is told to decode its file with stands for every file it reads.
    std::vector<std::string> args = givenArgs;
    // The option is taken out of the copy before any parsing, because ParseCommand knows no
    // encoding option and would refuse it. "--version" and "--help" skip this step, so an encoding
    // option after them counts as an argument they do not take.
    if (args[0] == "grep" || IsCommandName(args[0])) {
        try {
            // Also without the option: nothing chosen by an earlier run in this process stays.
            ChooseEncodingForEveryFile(TakeEncodingOption(args).value_or(""));
        } catch (const EEncodingOptionError& error) {
            err << MessagePrefix << error.what() << "\n";
            err.flush();
            return ExitUsageError;
        }
    }
    // grep and merge leave before ParseCommand because they read their own options, and the exit
    // statuses of grep mean something else: 1 says that no line matched.
    if (args[0] == "grep")
        return RunGrepCommand(args, out, err);
    if (args[0] == "merge")
        return RunMergeCommand(args, out, err);
    // Reached by a command line such as "a.log -x", which ParseViewerRequest turned down for the
    // option after the file. An unknown option in first place passes this test and is refused by
    // ParseCommand.
    if (!IsOption(args[0]) && !IsCommandName(args[0]))
        return UsageError("unknown command \"" + args[0] +
                              "\" (the viewer opens FILE..., with only --merge after them)",
                          err);
    if (args[0] == "--version" || args[0] == "--help") {
        if (args.size() > 1)
            return UsageError(args[0] + " takes no arguments", err);
        const std::string text = args[0] == "--version"
                                     ? std::string(ProductName) + " " + GetFullVersion() + "\n"
                                     : CommandLineUsage();
        // This text is written without the output buffer and outside the later try block, whose
        // handler words its message around a file that does not exist here.
        try {
            WriteOutput(out, text.data(), text.size());
        } catch (const EOutputError& error) {
            err << MessagePrefix << error.what() << "\n";
            err.flush();
            return ExitFileError;
        }
        return ExitOk;
    }

    TCommand command;
    try {
        // Parsing is finished before the output buffer is made, so a bad command line prints
        // nothing to the output.
        command = ParseCommand(args);
    } catch (const EUsageError& error) {
        return UsageError(error.what(), err);
    }

    // Declared outside the try block, so that the handler can still flush what was collected.
    TOutputBuffer output(out);
    try {
        // Has to come before the command reads the file, since it can change how the text is
        // decoded. count prints only a number and does without it.
        if (command.Name != "count")
            LearnEncodingFromKeptIndex(command.FileName);
        // The last branch stands for tail: ParseCommand lets only known names through, and grep
        // and merge have returned above. A name added to CommandNames without a branch here would
        // run as tail.
        if (command.Name == "count")
            RunCount(command, output);
        else if (command.Name == "info")
            RunInfo(command, output);
        else if (command.Name == "head")
            RunHead(command, output, err);
        else
            RunTail(command, output);
        // Flushed inside the try block, so that a failed write is reported like any other failure,
        // and before the damage message, so that the text comes first.
        output.Flush();
        // Asked only after the command has done its reading. The lines already printed stay, and
        // the separate status tells the caller that the compressed data was damaged.
        if (const std::string damage = CompressedDamageMessage(command.FileName); !damage.empty()) {
            TLog::Global().Debug(damage);
            err << MessagePrefix << damage << "\n";
            err.flush();
            return ExitDamagedData;
        }
    } catch (const std::exception& error) {
        output.FlushAfterFailure(); // what was read before the failure stays shown
        const std::string message = FailureText(command.FileName, error);
        TLog::Global().Debug(message);
        err << MessagePrefix << message << "\n";
        err.flush();
        return ExitFileError;
    }
    return ExitOk;
}
