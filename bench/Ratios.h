// A console reporter that, after the usual table, prints how named runs compare: each line divides
// one run's real time per iteration by another's from the same program run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The middle value of a run's repetitions (0 for none): steadier than the mean on a shared machine.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The program's arguments with the repetitions of all runs interleaved in random order, unless
// the command line says otherwise, so a drift of the machine's load falls on both sides of a ratio
// alike.
inline std::vector<char*> interleaved(int argc, char** argv) {
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strstr(a, "random_interleaving") != nullptr; }))
        args.push_back(flag);
    return args;
}

} // namespace bench
