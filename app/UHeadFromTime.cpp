/*
 * Turns the time into a line start with one search, then reads forward from there and hands each
 * line to the callback; a search problem is thrown, a milder finding comes back as the returned
 * note.
 */
#include "app/UHeadFromTime.h"

#include "text/UBlockTextReader.h"
#include "text/UTimeSeek.h"

#include <stdexcept>

std::string HeadFromTime(const std::string& fileName, const TTimeInput& time,
                         std::int64_t lineCount,
                         const std::function<void(std::string_view line)>& printLine) {
    const TTypedTimeSeek seek = FindLineAtTypedTime(fileName, time, std::nullopt);
    if (!seek.Problem.empty())
        throw std::runtime_error(seek.Problem);
    if (!seek.Result.Found)
        return "no line of the file is at or after " + FormatLineTime(seek.Target, seek.TimesOfDay);
    TBlockTextReader reader;
    reader.OpenBlockwise(fileName);
    reader.SeekToLineStart(seek.Result.Offset);
    // A lineCount of 0 or less hands out nothing; one beyond the file's end stops at the last
    // line.
    for (std::int64_t printed = 0; printed < lineCount && reader.HasNextLine(); ++printed) {
        reader.NextLine();
        printLine(reader.CurrentLineView());
    }
    if (seek.Result.TimesGoBack)
        return "the times of the file go back: the lines from the first one at or after " +
               FormatLineTime(seek.Target, seek.TimesOfDay) + " are printed";
    return "";
}
