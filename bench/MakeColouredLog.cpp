// Writes a log as a program that colours its output writes it: the time of each line dim, each
// level word (FATAL, ERROR, WARN, INFO, DEBUG, TRACE) bold in its colour, every 16th line ended
// by an erase to the end of the line (ESC[K). Without its escape sequences the output is the
// input byte for byte, so the two can be searched and scrolled side by side.
// usage: bench_make_coloured_log PLAIN_LOG COLOURED_LOG
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The SGR sequence that colours a level word, or nullptr for a word that is none.
const char* LevelColour(std::string_view word) {
    struct TLevel {
        const char* Word;
        const char* Sgr;
    };
    static const TLevel Levels[] = {
        {"FATAL", "\x1b[1;35m"}, {"ERROR", "\x1b[1;31m"}, {"WARN", "\x1b[1;33m"},
        {"INFO", "\x1b[32m"},    {"DEBUG", "\x1b[36m"},   {"TRACE", "\x1b[38;5;244m"},
    };
    for (const TLevel& level : Levels)
        if (word == level.Word)
            return level.Sgr;
    return nullptr;
}

void ColourLine(std::string_view line, std::size_t number, std::string& out) {
    std::size_t at = 0;
    // The time: up to the second blank (an ISO date and time), dim.
    const std::size_t date = line.find(' ');
    const std::size_t time = date == std::string_view::npos ? date : line.find(' ', date + 1);
    if (time != std::string_view::npos) {
        out += "\x1b[2m";
        out += line.substr(0, time);
        out += "\x1b[0m";
        at = time;
    }
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at + 1), line.size());
        const std::string_view word = line.substr(at, end - at);
        const std::string_view bare = word.substr(word.front() == ' ' ? 1 : 0);
        if (const char* sgr = LevelColour(bare)) {
            out += word.substr(0, word.size() - bare.size());
            out += sgr;
            out += bare;
            out += "\x1b[0m";
        } else {
            out += word;
        }
        at = end;
    }
    if (number % 16 == 0)
        out += "\x1b[K";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLAIN_LOG COLOURED_LOG\n", argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string partial = std::string(argv[2]) + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) {
        std::perror(partial.c_str());
        return 1;
    }
    std::string pending; // a line not yet ended
    std::string coloured;
    std::size_t lines = 0;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        pending.append(buffer, got);
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            ColourLine(std::string_view(pending).substr(start, end - start), ++lines, coloured);
            coloured += '\n';
        }
        pending.erase(0, start);
        std::fwrite(coloured.data(), 1, coloured.size(), out);
        coloured.clear();
    }
    if (!pending.empty()) {
        ColourLine(pending, ++lines, coloured);
        std::fwrite(coloured.data(), 1, coloured.size(), out);
    }
    std::fclose(in);
    if (std::fclose(out) != 0 || std::rename(partial.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%s: %zu lines\n", argv[2], lines);
    return 0;
}
