// RunningApplicationsBench: one scan of the running applications on this machine's /proc.
//
// Every caller of the running applications pays a scan, and some poll it. Its
// reference is the least any scan reads: /proc's directory and the owner of
// each process's folder (vs_directory_walk). The full process table, three
// files of every process, is timed beside it: what a scan read before it
// looked at owners first. Items are the machine's processes.
#include "bench/BenchmarkRatios.h"
#include "platform/System/ProcessInfoProc.h"
#include "platform/System/RunningApplicationsProc.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <string>

namespace {

void DirectoryWalk(benchmark::State& state)
{
    int64_t processes = 0;
    for (auto _ : state) {
        DIR* directory = opendir("/proc");
        if (!directory) {
            state.SkipWithError("no /proc");
            return;
        }
        processes = 0;
        while (dirent* entry = readdir(directory)) {
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
                continue;
            struct stat owner;
            if (fstatat(dirfd(directory), entry->d_name, &owner, 0) == 0)
                ++processes;
        }
        closedir(directory);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * processes);
}

void ProcessTable(benchmark::State& state)
{
    platform::system::ProcessInfoProc info;
    size_t processes = 0;
    for (auto _ : state) {
        auto table = info.processTable();
        processes = table ? table->size() : 0;
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(processes));
}

void RunningApplications(benchmark::State& state)
{
    auto running = platform::system::RunningApplicationsProc::create();
    size_t applications = 0;
    for (auto _ : state) {
        auto list = running->applications();
        applications = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["applications"] = double(applications);
    state.SetItemsProcessed(state.iterations() * int64_t(platform::system::ProcessInfoProc().processIdentifiers().value_or(std::vector<pid_t> {}).size()));
}

} // namespace

BENCHMARK(DirectoryWalk);
BENCHMARK(ProcessTable);
BENCHMARK(RunningApplications);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        if (run == "DirectoryWalk")
            return {};
        return {"DirectoryWalk", "directory_walk"};
    }, tonara::bench::RatioClock::Cpu);
}
