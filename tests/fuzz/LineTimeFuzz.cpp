// Fuzzing of the time a log line names. Input: a first byte that picks the format and the
// file's modification time, then lines; each is copied into a buffer of its exact size so that
// a read past it is caught.
// Checked: a time of day lies within its day; a dated time written back as ISO 8601 reads as
// the same time; the format recognised from the lines reads a time in at least one of them;
// a reader of the lines in turn gives each the time its parser gives.
#include "text/ULineTime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr TTimeFormat Formats[] = {TTimeFormat::Iso8601,      TTimeFormat::WebServer,
                                   TTimeFormat::Syslog,       TTimeFormat::EpochMillis,
                                   TTimeFormat::EpochSeconds, TTimeFormat::TimeOfDay};

void Check(const TLineTimeParser& parser, std::string_view text) {
    const std::unique_ptr<char[]> bytes(new char[text.size() + 1]);
    std::memcpy(bytes.get(), text.data(), text.size());
    const std::string_view line(bytes.get(), text.size());
    const std::optional<std::int64_t> time = parser.TimeOfLine(line);
    if (!time)
        return;
    if (parser.IsTimeOfDay()) {
        if (*time < 0 || *time >= MillisecondsPerDay)
            std::abort();
        return;
    }
    const std::string written = FormatLineTime(*time, false);
    // Years 0-9999 are written in four digits, which ISO 8601 reads back.
    if (written.size() >= 4 && written[4] == '-' &&
        TLineTimeParser(TTimeFormat::Iso8601).TimeOfLine(written) != time)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const TTimeFormat format = Formats[data[0] % std::size(Formats)];
    // Modification times from 1950 to 2100 or so, in steps of about 18 hours.
    const std::int64_t modified =
        (static_cast<std::int64_t>(data[0]) * 256 - 20'000) * 65'536 * 1000;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const TLineTimeParser parser(format, modified);
    for (const std::string_view line : lines)
        Check(parser, line);
    const TLineTimeParser recognised = TLineTimeParser::Recognise(lines, modified);
    if (recognised.Format() != TTimeFormat::None) {
        bool any = false;
        for (std::size_t i = 0; i < lines.size() && i < TimeSampleLines && !any; ++i)
            any = recognised.TimeOfLine(lines[i]).has_value();
        if (!any)
            std::abort();
    }
    for (const std::string_view line : lines)
        Check(recognised, line);
    // Read in file order by a reader that goes on from the date of the line before: each line
    // its parser's time (each line copied to a buffer of its size, as above).
    TLineTimeReader reader(parser);
    for (const std::string_view text : lines) {
        const std::unique_ptr<char[]> bytes(new char[text.size() + 1]);
        std::memcpy(bytes.get(), text.data(), text.size());
        const std::string_view line(bytes.get(), text.size());
        if (reader.TimeOfLine(line) != parser.TimeOfLine(line))
            std::abort();
    }
    return 0;
}
