#pragma once

#include "platform/core/MessageService.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the runs as usual and keeps each benchmark's median time, for the ratios a benchmark prints at the end.
class Relator : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median")
                medianas[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medianas;
};

// Messages to the operator go nowhere while a benchmark runs.
class Silencio : public platform::MessageService {
public:
    void ShowMessage(const QString&) override {}
    bool Msg(platform::MsgStyle, const QString&) override { return true; }
};
