#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Our path and its baseline measured in the same run and in the same way, through Google Benchmark:
// each side is warmed once, then the two run in turns for a fixed number of repetitions (A B, B A,
// A B, ...: neither side always goes first, so neither always meets the cache as the other left it),
// one timed call per repetition. Each timed call starts from the same allocator state as the other
// side's: by default each runs once untimed right before (Start::Warm: both reuse the memory they
// just gave back, as in steady use); for long work, the heap gives its free pages back first instead
// (Start::Fresh: every large buffer either side takes is a fresh one). The ratio is the one of the
// medians; the spread is the range of the ratios of the repetitions.
enum class Start { Warm, Fresh };

struct InterleavedRatio {
    double ratio = 0;
    double low = 0;
    double high = 0;
    double medianA = 0; // seconds
    double medianB = 0;
    std::vector<double> timesA, timesB; // seconds, one per repetition
};

inline double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The same starting state for every timed call: no free memory kept by the heap.
inline void freshHeap() {
    malloc_trim(0);
}

namespace interleaved_detail {

// Keeps the time of every run, by benchmark name; prints nothing (the goal lines say what matters).
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds[r.run_name.function_name] =
                    r.real_accumulated_time / double(std::max<benchmark::IterationCount>(1, r.iterations));
    }
    std::map<std::string, double> seconds;
};

} // namespace interleaved_detail

// The same, for sides that time themselves: each answers the seconds its measured part took (e.g. from
// starting a program to its first window, leaving out closing it).
inline InterleavedRatio interleavedSelfTimed(const std::string& name, int repetitions, const std::function<double()>& a,
                                             const std::function<double()>& b, Start start = Start::Warm,
                                             const std::function<void()>& prepare = {}) {
    // prepare, when given, runs untimed before every call of either side (e.g. emptying a table).
    auto timed = [start, prepare](const std::function<double()>& work) {
        return [start, prepare, work](benchmark::State& state) {
            for (auto _ : state) {
                if (start == Start::Warm) {
                    if (prepare)
                        prepare();
                    work();
                }
                if (prepare)
                    prepare();
                if (start == Start::Fresh)
                    freshHeap();
                state.SetIterationTime(work());
            }
        };
    };
    if (prepare)
        prepare();
    a();
    if (prepare)
        prepare();
    b();
    std::vector<std::string> namesA, namesB;
    for (int i = 0; i < repetitions; ++i) {
        namesA.push_back(name + "/ours/" + std::to_string(i));
        namesB.push_back(name + "/baseline/" + std::to_string(i));
        const bool aFirst = i % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool isA = (side == 0) == aFirst;
            benchmark::RegisterBenchmark((isA ? namesA : namesB).back().c_str(), timed(isA ? a : b))
                ->Iterations(1)
                ->UseManualTime();
        }
    }
    interleaved_detail::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector, "^" + name + "/");
    InterleavedRatio r;
    std::vector<double> ratios;
    for (int i = 0; i < repetitions; ++i) {
        const double sa = collector.seconds[namesA[size_t(i)]];
        const double sb = collector.seconds[namesB[size_t(i)]];
        r.timesA.push_back(sa);
        r.timesB.push_back(sb);
        if (sb > 0)
            ratios.push_back(sa / sb);
    }
    r.medianA = medianOf(r.timesA);
    r.medianB = medianOf(r.timesB);
    r.ratio = r.medianB > 0 ? r.medianA / r.medianB : 0;
    if (!ratios.empty()) {
        r.low = *std::min_element(ratios.begin(), ratios.end());
        r.high = *std::max_element(ratios.begin(), ratios.end());
    }
    return r;
}

// name: a plain word, unique in the program (it selects the benchmarks of this pair).
inline InterleavedRatio interleaved(const std::string& name, int repetitions, const std::function<void()>& a,
                                    const std::function<void()>& b, Start start = Start::Warm,
                                    const std::function<void()>& prepare = {}) {
    return interleavedSelfTimed(
        name, repetitions, [a] { return secondsOf(a); }, [b] { return secondsOf(b); }, start, prepare);
}

// One goal line: "what: 1.07 (goal: at most 1.3), spread 0.98-1.15 (medians 12.4 ms / 11.6 ms)".
inline void printGoal(const char* what, const InterleavedRatio& r, const char* kind, double limit) {
    std::printf("%s: %.2f (goal: %s %.2g), spread %.2f-%.2f (medians %.3g ms / %.3g ms)\n", what, r.ratio, kind, limit,
                r.low, r.high, r.medianA * 1000, r.medianB * 1000);
    std::fflush(stdout);
}

// A ratio shown for reference, with no goal of its own.
inline void printReference(const char* what, const InterleavedRatio& r) {
    std::printf("%s, for reference: %.2f, spread %.2f-%.2f (medians %.3g ms / %.3g ms)\n", what, r.ratio, r.low, r.high,
                r.medianA * 1000, r.medianB * 1000);
    std::fflush(stdout);
}

// A goal on one measured value, with the spread of its repetitions: "what: 12.3 (goal: below 50), spread
// 11.8-13.0".
inline void printValueGoal(const char* what, const std::vector<double>& values, const char* kind, double limit) {
    std::printf("%s: %.3g (goal: %s %.3g), spread %.3g-%.3g\n", what, medianOf(values), kind, limit,
                values.empty() ? 0 : *std::min_element(values.begin(), values.end()),
                values.empty() ? 0 : *std::max_element(values.begin(), values.end()));
    std::fflush(stdout);
}

// A measured value shown with no goal of its own.
inline void printValue(const char* what, const std::vector<double>& values) {
    std::printf("%s: %.3g, spread %.3g-%.3g\n", what, medianOf(values),
                values.empty() ? 0 : *std::min_element(values.begin(), values.end()),
                values.empty() ? 0 : *std::max_element(values.begin(), values.end()));
    std::fflush(stdout);
}

// Peak resident memory, measured from a reset: resetPeakResident() and, after the work, peakResidentMb()
// minus the resident memory at the reset.
inline void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A memory field of a process's status (this one's by default), in MB.
inline double statusMb(const char* field, const std::string& statusFile = "/proc/self/status") {
    std::ifstream status(statusFile);
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

inline double peakResidentMb() {
    return statusMb("VmHWM");
}

inline double residentMb() {
    return statusMb("VmRSS");
}
