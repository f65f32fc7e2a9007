// valdora_measure: drives ValdoraDSP through every point of the reference table and prints the reference
// value, ours and the difference, then the largest differences.
//
//   valdora_measure [--rate HZ] [--static] [--timing]
//   valdora_measure --serve        (fit builds only) reads lines "static|timing|all p0 p1 ..." with the
//                                  tunable circuit values, answers one line of measured numbers each
#include "audioplugins/valdora/reference/ReferenceBehaviour.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef VALDORA_CIRCUIT_FIT
namespace valdora::circuit {
// Measures the modelled circuit at each reference point and sets the results beside the reference
// figures. The two print functions write one row per point and append their signed differences to
// a shared list, from which main then picks the largest of each kind. In fit builds serve takes
// over instead: it reads requests from standard input, writes the tunable values into this array
// and answers with bare numbers.
extern double fitParams[];
}
#endif

namespace {

using namespace valdora::reference;

// Both strings are borrowed, so the reference tables' names must live until main prints its
// summary. The text of what must equal one of the labels main looks for, or the entry is left out
// of the summary.
struct Worst {
    const char* name;
    const char* what;
    double diff;
};

void printStatic(double rate, std::vector<Worst>& worst) {
    std::printf("%-28s %9s %9s %7s   %9s %9s %7s\n", "static point", "out ref", "out", "diff", "needle ref",
                "needle", "diff");
    for (const StaticPoint& p : staticPoints()) {
        const StaticResult r = measure(p, rate);
        std::printf("%-28s", p.name);
        // A reference value not above kNone means there is no figure to compare with: the row
        // shows "-" and the list gets no entry. Output and needle are decided separately.
        if (p.outputDb > kNone) {
            std::printf(" %9.2f %9.2f %+7.2f", p.outputDb, r.outputDb, r.outputDb - p.outputDb);
            worst.push_back({p.name, "output dB", r.outputDb - p.outputDb});
        } else {
            std::printf(" %9s %9.2f %7s", "-", r.outputDb, "");
        }
        if (p.needle > kNone) {
            std::printf("   %9.2f %9.2f %+7.2f\n", p.needle, r.needle, r.needle - p.needle);
            worst.push_back({p.name, "needle dB", r.needle - p.needle});
        } else {
            std::printf("   %9s %9.2f\n", "-", r.needle);
        }
    }
}

// Times are interpolated; the difference is against the reference time, and "!" marks a time outside the
// tolerance (timingMiss).
void printTiming(double rate, std::vector<Worst>& worst, int& outside) {
    std::printf("\n%-28s %9s %9s %8s   %9s %9s %8s\n", "timing point (ms)", "ref", "ours", "diff %", "ref",
                "ours", "diff %");
    for (const TimingPoint& p : timingPoints()) {
        const TimingResult r = measure(p, rate);
        // Relative to the reference: 210 ms against 200 ms gives +5.0.
        const double d1 = 100.0 * (r.firstMs - p.firstMs) / p.firstMs;
        const double d2 = 100.0 * (r.secondMs - p.secondMs) / p.secondMs;
        // The mark depends on timingMiss alone; the percentage is only shown and ranked.
        const bool out1 = timingMiss(p.firstMs, r.firstMs) > 0.0;
        const bool out2 = timingMiss(p.secondMs, r.secondMs) > 0.0;
        // Each bool adds 0 or 1, so one point can add two readings.
        outside += out1 + out2;
        std::printf("%-28s %9.0f %9.1f %+7.1f%s   %9.0f %9.1f %+7.1f%s\n", p.name, p.firstMs, r.firstMs, d1,
                    out1 ? "!" : " ", p.secondMs, r.secondMs, d2, out2 ? "!" : " ");
        // Attack and release points get different labels, so main ranks their times apart.
        worst.push_back({p.name, p.attack ? "63 % time %" : "37 % time %", d1});
        worst.push_back({p.name, p.attack ? "90 % time %" : "10 % time %", d2});
    }
}

#ifdef VALDORA_CIRCUIT_FIT
// One request per line: the measurement set, then the tunable values. One answer line per request.
int serve() {
    char line[8192];
    while (std::fgets(line, sizeof(line), stdin)) {
        char* cursor = line;
        char what[16] = {};
        int used = 0;
        // %n stores how far the scan got and is not counted in the result, hence the comparison
        // with 1. A blank line is skipped without an answer.
        if (std::sscanf(cursor, "%15s%n", what, &used) != 1) continue;
        cursor += used;
        // Values fill the array from index 0 until something is not a number: "static 1.5 2" sets
        // the first two, and the rest keep what an earlier request left there.
        for (int i = 0;; ++i) {
            double v;
            if (std::sscanf(cursor, "%lf%n", &v, &used) != 1) break;
            valdora::circuit::fitParams[i] = v;
            cursor += used;
        }
        // Answers the reference figures in the order the measurements use, static points before
        // timing points, so a client can pair them by position.
        if (!std::strcmp(what, "refs")) {
            for (const StaticPoint& p : staticPoints())
                std::printf("%.6f %.6f ", p.outputDb, p.needle);
            for (const TimingPoint& p : timingPoints())
                std::printf("%.1f %.1f ", p.firstMs, p.secondMs);
            std::printf("\n");
            std::fflush(stdout);
            continue;
        }
        // A word that is none of these measures nothing but still gets an empty line, which keeps
        // requests and answers in step.
        const bool wantStatic = !std::strcmp(what, "static") || !std::strcmp(what, "all");
        const bool wantTiming = !std::strcmp(what, "timing") || !std::strcmp(what, "all");
        if (wantStatic) {
            for (const StaticPoint& p : staticPoints()) {
                // No rate is passed, so measure uses its own default here and --rate has no
                // effect.
                const StaticResult r = measure(p);
                std::printf("%.6f %.6f ", r.outputDb, r.needle);
            }
        }
        if (wantTiming) {
            for (const TimingPoint& p : timingPoints()) {
                const TimingResult r = measure(p);
                std::printf("%.3f %.3f ", r.firstMs, r.secondMs);
            }
        }
        std::printf("\n");
        // Output to a pipe is buffered, so without the flush a client waiting for its answer would
        // block.
        std::fflush(stdout);
    }
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
    double rate = 44100.0;
    bool doStatic = false;
    bool doTiming = false;
    for (int i = 1; i < argc; ++i) {
        // A --rate with no value after it falls through to the usage message and exit code 2.
        if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) {
            rate = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--static")) {
            doStatic = true;
        } else if (!std::strcmp(argv[i], "--timing")) {
            doTiming = true;
#ifdef VALDORA_CIRCUIT_FIT
        } else if (!std::strcmp(argv[i], "--serve")) {
            // Takes over at once: later arguments are not read and earlier ones are dropped.
            return serve();
#endif
        } else {
            std::fprintf(stderr, "usage: %s [--rate HZ] [--static] [--timing]\n", argv[0]);
            return 2;
        }
    }
    // Naming neither part asks for both.
    if (!doStatic && !doTiming) doStatic = doTiming = true;
    std::vector<Worst> worst;
    if (doStatic) printStatic(rate, worst);
    int outside = 0;
    if (doTiming) printTiming(rate, worst, outside);
    std::printf("\nlargest differences:\n");
    for (const char* what :
         {"output dB", "needle dB", "63 % time %", "90 % time %", "37 % time %", "10 % time %"}) {
        const Worst* w = nullptr;
        for (const Worst& c : worst) {
            // Sizes are compared without sign but the sign is printed: -3 wins over +2 and shows
            // as -3.00. On a tie the earlier entry stays.
            if (!std::strcmp(c.what, what) && (!w || std::fabs(c.diff) > std::fabs(w->diff))) w = &c;
        }
        // A kind with no entries is left out, as the time kinds are after --static alone.
        if (w) std::printf("  %-12s %+8.2f  (%s)\n", what, w->diff, w->name);
    }
    if (doTiming) std::printf("timing readings outside the tolerance: %d\n", outside);
    return 0;
}
