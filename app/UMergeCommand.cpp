/*
 * Runs the merge in three stages: the arguments are parsed into a TMergeCommand, the merged lines
 * go from a TMergeWalk through a TOutputBuffer to the stream, and last the files are asked for
 * damage in their compressed data. Each stage can end the run with its own exit status, and the
 * output is flushed before a later stage writes to err.
 */
#include "app/UMergeCommand.h"

#include "app/UCommandLineRun.h"
#include "app/UOutputBuffer.h"
#include "diag/ULog.h"
#include "doc/UFileFacts.h"
#include "text/UFileAccess.h"
#include "text/UMergeOrder.h"

#include <charconv>
#include <ostream>
#include <string_view>

namespace {

constexpr const char* MessagePrefix = "quillory: ";

struct TMergeCommand {
    std::vector<std::string> Files;
    bool WithFileNames = true;
};

// Empty when the command line is sound, else the problem.
std::string ParseMergeCommand(const std::vector<std::string>& args, TMergeCommand& command) {
    bool optionsEnded = false;
    // Starts at 1 because args[0] is the command's own name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--no-filename" || arg == "-h")) {
            // Options may stand between or after files: "a.log -h b.log" gives two files and no
            // names.
            command.WithFileNames = false;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            // A lone "-" is too short for this branch and is taken as a file name. After "--" so
            // is everything: "-- -h" merges a file called "-h".
            return "\"" + arg + "\" is not an option of merge";
        } else {
            command.Files.push_back(arg);
        }
    }
    if (command.Files.empty())
        return "merge needs a FILE";
    if (command.Files.size() > MaxMergedFiles)
        return "merge reads at most " + std::to_string(MaxMergedFiles) + " files";
    return {};
}

void PrintMerged(const TMergeCommand& command, TOutputBuffer& output) {
    TMergeWalk walk(MergeInputsOf(command.Files));
    if (!command.WithFileNames) {
        while (walk.Next()) {
            const std::string_view text = walk.Text();
            output.Append(text.data(), text.size());
            output.Append("\n", 1);
        }
        return;
    }
    // "FILE:" of each file made once, the line number written in place: nothing is allocated
    // per line.
    std::vector<std::string> prefixes;
    // Same order as command.Files, since walk.File() is used as the index; a file named twice gets
    // two entries.
    for (const std::string& file : command.Files)
        prefixes.push_back(file + ":");
    char number[24];
    while (walk.Next()) {
        const std::string& prefix = prefixes[static_cast<std::size_t>(walk.File())];
        output.Append(prefix.data(), prefix.size());
        char* end = std::to_chars(number, number + sizeof(number) - 1, walk.Line()).ptr;
        *end++ = ':';
        output.Append(number, static_cast<std::size_t>(end - number));
        const std::string_view text = walk.Text();
        output.Append(text.data(), text.size());
        output.Append("\n", 1);
    }
}

// Hands the status back so that a caller can report and return in one statement; no usage text
// follows.
int Fail(const std::string& message, int status, std::ostream& err) {
    TLog::Global().Debug(message);
    err << MessagePrefix << message << "\n";
    err.flush();
    return status;
}

} // namespace

std::string MergeUsage() {
    return "  quillory merge FILE... [--no-filename | -h]\n"
           "                            print the lines of the files interleaved by their\n"
           "                            times as FILE:LINE:TEXT (LINE its number in FILE), as\n"
           "                            a stable sort -m by time; a line without a time stays\n"
           "                            after the line above it, at equal times the file named\n"
           "                            first comes first; --no-filename: the lines alone\n";
}

int RunMergeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TMergeCommand command;
    if (const std::string problem = ParseMergeCommand(args, command); !problem.empty()) {
        TLog::Global().Debug(problem);
        err << MessagePrefix << problem << "\n" << CommandLineUsage();
        err.flush();
        return ExitUsageError;
    }
    TOutputBuffer output(out);
    try {
        PrintMerged(command, output);
        // The last partial chunk is written inside the try, so a write error here is reported like
        // an earlier one.
        output.Flush();
    } catch (const std::exception& error) {
        output.FlushAfterFailure(); // what was merged before the failure stays printed
        // These two types already carry a complete message; any other exception gets a lead-in
        // saying what failed.
        const bool named =
            dynamic_cast<const EFileError*>(&error) || dynamic_cast<const EOutputError*>(&error);
        return Fail(named ? std::string(error.what())
                          : std::string("Cannot merge the files: ") + error.what(),
                    ExitFileError, err);
    }
    // Reached only after all merged text is written. The first damaged file in command-line order
    // ends the run, so later ones are not reported.
    for (const std::string& file : command.Files)
        if (const std::string damage = CompressedDamageMessage(file); !damage.empty())
            return Fail(damage, ExitDamagedData, err);
    return ExitOk;
}
