#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

// Our path and its baseline measured in the same run and in the same way: each warmed once, then run in
// turns for a fixed number of repetitions (A B, B A, A B, ...: neither side always goes first, so neither
// always meets the cache or the allocator as the other left them). The ratio is the one of the medians;
// the spread is the range of the ratios of the repetitions.
struct InterleavedRatio {
    double ratio = 0;
    double low = 0;
    double high = 0;
    double medianA = 0; // seconds
    double medianB = 0;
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

inline InterleavedRatio interleaved(int repetitions, const std::function<void()>& a, const std::function<void()>& b) {
    a();
    b();
    std::vector<double> ta, tb, ratios;
    for (int i = 0; i < repetitions; ++i) {
        double sa = 0, sb = 0;
        if (i % 2 == 0) {
            sa = secondsOf(a);
            sb = secondsOf(b);
        } else {
            sb = secondsOf(b);
            sa = secondsOf(a);
        }
        ta.push_back(sa);
        tb.push_back(sb);
        ratios.push_back(sa / sb);
    }
    InterleavedRatio r;
    r.medianA = medianOf(ta);
    r.medianB = medianOf(tb);
    r.ratio = r.medianA / r.medianB;
    r.low = *std::min_element(ratios.begin(), ratios.end());
    r.high = *std::max_element(ratios.begin(), ratios.end());
    return r;
}

// One goal line: "what: 1.07 (goal: at most 1.3), spread 0.98-1.15 (medians 12.4 ms / 11.6 ms)".
inline void printGoal(const char* what, const InterleavedRatio& r, const char* kind, double limit) {
    std::printf("%s: %.2f (goal: %s %.2g), spread %.2f-%.2f (medians %.3g ms / %.3g ms)\n", what, r.ratio, kind, limit,
                r.low, r.high, r.medianA * 1000, r.medianB * 1000);
}
