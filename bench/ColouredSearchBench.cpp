// The search of a log coloured by a program (bench_make_coloured_log) beside the plain log it
// was made from, in the same run, as the window searches it: the coloured one without its
// escape sequences (the text the view shows), the plain one as it is. Each pattern's count
// must be the same in both; wall time of the best of RUNS runs, and the ratio.
//
//   bench_coloured_search PLAIN_LOG COLOURED_LOG [RUNS]
#include "text/UTextSearch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class TCountingSink : public TSearchSink {
public:
    bool OnHit(const TSearchHit&, std::string_view) override {
        ++Hits;
        return true;
    }
    void OnProgress(std::int64_t, std::int64_t) override {}
    std::int64_t Hits = 0;
};

// The best wall time of runs searches, in ms, and the count of matching lines.
double BestMs(const std::string& file, const TSearchRequest& request, int runs,
              std::int64_t& count) {
    const TSearchPattern pattern(request);
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        TCountingSink sink;
        const auto start = std::chrono::steady_clock::now();
        SearchFile(file, pattern, sink);
        best = std::min(best, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
        count = sink.Hits;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PLAIN_LOG COLOURED_LOG [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string plain = argv[1];
    const std::string coloured = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    struct TCase {
        const char* Name;
        TSearchRequest Request;
    } cases[] = {
        {"rare literal", {"#11945000 ", TPatternSyntax::Fixed, false}},
        {"literal on many lines", {"INFO", TPatternSyntax::Fixed, false}},
        {"regex across colours", {"WARN [a-z]+ 200", TPatternSyntax::Extended, false}},
        {"case-blind regex", {"warn.*timeout", TPatternSyntax::Extended, true}},
    };
    bool same = true;
    for (TCase& c : cases) {
        std::int64_t plainCount = 0, shownCount = 0, rawCount = 0;
        const double plainMs = BestMs(plain, c.Request, runs, plainCount);
        TSearchRequest shown = c.Request;
        shown.WithoutEscapes = true;
        const double shownMs = BestMs(coloured, shown, runs, shownCount);
        const double rawMs = BestMs(coloured, c.Request, runs, rawCount);
        std::printf("%-22s plain %7.0f ms (%lld lines); coloured, text shown %7.0f ms (%lld "
                    "lines), %.2f x; coloured, bytes as they are %7.0f ms (%lld lines)\n",
                    c.Name, plainMs, static_cast<long long>(plainCount), shownMs,
                    static_cast<long long>(shownCount), shownMs / plainMs, rawMs,
                    static_cast<long long>(rawCount));
        same = same && plainCount == shownCount;
    }
    if (!same)
        std::printf("COUNTS DIFFER between the plain log and the coloured one shown\n");
    return same ? 0 : 1;
}
