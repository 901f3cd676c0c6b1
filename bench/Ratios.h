// A console reporter that, after the usual table, prints how named runs compare: each line divides
// one run's real time per iteration by another's from the same program run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
    std::string label; // "frame driver / plain virtual loop"
    std::string ours;  // run names as the table shows them ("PhysicsStep/1000")
    std::string baseline;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the run; without, the single run does.
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration && !medians_.count(r.run_name.str()))
                perIteration_[r.run_name.str()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians_.insert(r.run_name.str());
                perIteration_[r.run_name.str()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Ratio& r : ratios_) {
            auto a = perIteration_.find(r.ours), b = perIteration_.find(r.baseline);
            if (a != perIteration_.end() && b != perIteration_.end() && b->second > 0)
                std::printf("%s: %.2fx\n", r.label.c_str(), a->second / b->second);
        }
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> perIteration_;
    std::set<std::string> medians_;
};

} // namespace bench
