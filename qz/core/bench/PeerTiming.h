// Both sides of a peer benchmark timed in one run: rounds alternate ours and the peer's, and each side keeps
// its best round, so a burst of load on the machine costs one round rather than one side.
#pragma once

#include "testsupport/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace qzbench {

inline double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The seconds `work` takes.
template <class Work>
double secondsOf(Work&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return secondsSince(t0);
}

struct PairedTimes {
    double ours = 1e30, peer = 1e30; // seconds, the best round of each side
};

// `ours` and `peer` each run one round and answer the seconds it took (setup they do around it stays out).
// A smoke run times one round of each.
template <class Ours, class Peer>
PairedTimes bestOfInterleaved(int rounds, Ours&& ours, Peer&& peer) {
    if (qz::test::benchSmokeRun()) rounds = 1;
    PairedTimes times;
    for (int round = 0; round < rounds; ++round) {
        times.ours = std::min(times.ours, ours());
        times.peer = std::min(times.peer, peer());
    }
    return times;
}

// Counters <ours>_us and <peer>_us (per `unitsPerRound`: per step when a round runs several) and
// ratio = ours / peer: below 1 we are faster.
inline void reportPair(benchmark::State& state, const PairedTimes& times, const std::string& oursName,
                       const std::string& peerName, double unitsPerRound = 1.0) {
    state.counters[oursName + "_us"] = times.ours * 1e6 / unitsPerRound;
    state.counters[peerName + "_us"] = times.peer * 1e6 / unitsPerRound;
    state.counters["ratio"] = times.ours / times.peer;
}

// Rounds of `stepsPerRound` calls of each side's step, interleaved, reported per step as reportPair does.
template <class OursStep, class PeerStep>
void compareSteps(benchmark::State& state, int rounds, int stepsPerRound, OursStep&& oursStep,
                  PeerStep&& peerStep, const std::string& oursName, const std::string& peerName) {
    auto repeat = [stepsPerRound](auto& step) {
        return secondsOf([&] {
            for (int k = 0; k < stepsPerRound; ++k)
                step();
        });
    };
    reportPair(state,
               bestOfInterleaved(
                   rounds, [&] { return repeat(oursStep); }, [&] { return repeat(peerStep); }),
               oursName, peerName, double(stepsPerRound));
}

} // namespace qzbench
