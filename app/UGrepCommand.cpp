#include "app/UGrepCommand.h"

#include "app/UOutputBuffer.h"
#include "diag/ULog.h"
#include "doc/UFileFacts.h"
#include "text/UFileAccess.h"
#include "text/UTextSearch.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>

#include <sys/stat.h>

namespace {

class EGrepUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TGrepCommand {
    TSearchRequest Request;
    bool CountOnly = false;
    std::int64_t MaxLines = std::numeric_limits<std::int64_t>::max();
    std::string FileName;
};

std::int64_t ParseMaxCount(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0)
        throw EGrepUsage("invalid max count: -m takes a whole number from 0 on, not \"" + text +
                         "\"");
    return value;
}

TGrepCommand ParseGrep(const std::vector<std::string>& args) {
    TGrepCommand command;
    command.Request.Syntax = TPatternSyntax::Basic;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    bool syntaxChosen = false;
    auto chooseSyntax = [&](TPatternSyntax syntax) {
        if (syntaxChosen && command.Request.Syntax != syntax)
            throw EGrepUsage("conflicting matchers specified");
        command.Request.Syntax = syntax;
        syntaxChosen = true;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-')
            throw EGrepUsage("\"" + arg + "\" is not an option of grep");
        // A cluster of short options, as in "-iF" or "-m5".
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const char option = arg[k];
            if (option == 'F')
                chooseSyntax(TPatternSyntax::Fixed);
            else if (option == 'E')
                chooseSyntax(TPatternSyntax::Extended);
            else if (option == 'G')
                chooseSyntax(TPatternSyntax::Basic);
            else if (option == 'i')
                command.Request.IgnoreCase = true;
            else if (option == 'c')
                command.CountOnly = true;
            else if (option == 'n' || option == 'a')
                continue; // what this grep always does: line numbers, binary files as text
            else if (option == 'm') {
                std::string value = arg.substr(k + 1);
                if (value.empty()) {
                    if (i + 1 >= args.size())
                        throw EGrepUsage("-m needs a value");
                    value = args[++i];
                }
                command.MaxLines = ParseMaxCount(value);
                break;
            } else
                throw EGrepUsage(std::string("\"-") + option + "\" is not an option of grep");
        }
    }
    if (operands.size() != 2)
        throw EGrepUsage("grep needs a PATTERN and one FILE");
    command.Request.Pattern = operands[0];
    command.FileName = operands[1];
    return command;
}

// Writes the matching lines as grep -n does, or only counts them.
class TGrepOutput : public TSearchSink {
public:
    TGrepOutput(TOutputBuffer& output, const TGrepCommand& command)
        : FOutput(output), FFileName(command.FileName), FCountOnly(command.CountOnly),
          FMaxLines(command.MaxLines) {}

    bool OnHit(const TSearchHit& hit, std::string_view lineText) override {
        ++FLines;
        if (!FCountOnly) {
            char number[24];
            const auto [end, error] =
                std::to_chars(number, number + sizeof number - 1, hit.LineNumber);
            (void)error;
            *end = ':';
            FOutput.Append(number, static_cast<std::size_t>(end + 1 - number));
            if (hit.WholeLine) {
                FOutput.Append(lineText.data(), lineText.size());
            } else {
                // A long line was searched in windows: its bytes are read again, piece by piece.
                ForEachPieceOfLine(FFileName, hit.LineOffset, [&](std::string_view piece) {
                    FOutput.Append(piece.data(), piece.size());
                    return true;
                });
            }
            FOutput.Append("\n", 1);
        }
        return FLines < FMaxLines;
    }

    std::int64_t Lines() const { return FLines; }

private:
    TOutputBuffer& FOutput;
    const std::string& FFileName;
    bool FCountOnly;
    std::int64_t FMaxLines;
    std::int64_t FLines = 0;
};

// The null device reads as an empty file; every other file that is not regular is refused.
bool IsNullDevice(const std::string& fileName) {
    struct stat file {};
    struct stat null {};
    return ::stat(fileName.c_str(), &file) == 0 && S_ISCHR(file.st_mode) &&
           ::stat("/dev/null", &null) == 0 && file.st_rdev == null.st_rdev;
}

int Trouble(const std::string& message, std::ostream& err) {
    TLog::Global().Debug(message);
    err << "quillory: " << message << "\n";
    err.flush();
    return GrepTrouble;
}

} // namespace

std::string GrepUsage() {
    return "  quillory grep [-F] [-E] [-i] [-c] [-n] [-a] [-m NUM] PATTERN FILE\n"
           "                            print each line that matches PATTERN as NUMBER:TEXT,\n"
           "                            as grep -n does; PATTERN is a basic regular\n"
           "                            expression as grep reads it, an extended one with -E,\n"
           "                            a plain text with -F; -i ignores case, -c prints the\n"
           "                            count, -m stops after NUM lines; -n and -a are what\n"
           "                            it always does; exit status 0 when a line matched,\n"
           "                            1 when none did, 2 on trouble\n";
}

int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TGrepCommand command;
    try {
        command = ParseGrep(args);
    } catch (const EGrepUsage& error) {
        return Trouble(std::string(error.what()) + "\nUsage:\n" + GrepUsage(), err);
    }
    if (command.MaxLines == 0)
        return GrepNoMatch; // as grep: nothing is read

    std::unique_ptr<TSearchPattern> pattern;
    try {
        pattern = std::make_unique<TSearchPattern>(command.Request);
    } catch (const EPatternError& error) {
        return Trouble(std::string("invalid pattern: ") + error.what(), err);
    }
    for (const std::string& warning : pattern->Warnings())
        err << "quillory: warning: " << warning << "\n";
    if (IsNullDevice(command.FileName))
        return GrepNoMatch; // empty, as grep reads it

    TOutputBuffer output(out);
    TGrepOutput lines(output, command);
    try {
        SearchFile(command.FileName, *pattern, lines);
    } catch (const EFileError& error) {
        output.FlushAfterFailure();
        return Trouble(error.what(), err);
    } catch (const EOutputError& error) {
        return Trouble(error.what(), err);
    } catch (const std::exception& error) {
        output.FlushAfterFailure(); // the lines found before stay printed
        return Trouble(command.FileName + ": " + error.what(), err);
    }
    try {
        if (command.CountOnly)
            output.Append(std::to_string(lines.Lines()) + "\n");
        output.Flush();
    } catch (const EOutputError& error) {
        return Trouble(error.what(), err);
    }
    // As zcat: what could be read is printed, and the run fails.
    if (const std::string damage = CompressedDamageMessage(command.FileName); !damage.empty())
        return Trouble(damage, err);
    return lines.Lines() > 0 ? GrepMatched : GrepNoMatch;
}
