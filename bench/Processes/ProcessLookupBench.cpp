// ProcessLookupBench: lookups by reference over many running processes, first asked and asked again.
//
// Every process is a helper two levels below an application, so a reference
// that names no process directly makes each process walk its parent and
// guardian chains and try the helper rules. "First" asks a reference no
// process has answered before (a new bundle identifier each iteration);
// "Again" asks the same one, answered from each process's cache. The ratio
// is what the cache saves on every repeated lookup the engine makes: vs_first_asked,
// the first lookup's time over the repeated one's.
#include "HDXProcessManager.h"
#include "HDXProcessState.h"
#include "NSRunningApplication+HDX.h"
#include "bench/BenchmarkRatios.h"
#include "frmks/HDX/tests/Processes/FakeProcessStateProvider.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/ProcessInfoTable.h"
#include "platform/System/RunningApplicationsList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct Fixture {
    explicit Fixture(int count)
    {
        auto table = std::make_shared<platform::system::ProcessInfoTable>();
        table->add({100, "Application", std::nullopt, 1, std::nullopt});
        table->add({101, "Launcher", std::nullopt, 100, std::nullopt});
        HDXProcessStates states;
        for (int index = 0; index < count; ++index) {
            pid_t pid = 1000 + index;
            std::string name = "Helper " + std::to_string(index);
            table->add({pid, name, std::nullopt, 101, std::nullopt});
            auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(pid));
            state->setProcessID(pid);
            state->setName(name);
            states.push_back(state);
        }
        platform::system::ProcessInfo::setShared(table);
        platform::system::RunningApplication application;
        application.pid = 100;
        application.bundleIdentifier = "com.example.application";
        platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create({application}));
        HDXInstallApplicationSnapshot();
        HDXRefreshApplicationSnapshot();

        daemon->setStatus(true, "12.5.0", 400);
        daemon->setStates(std::move(states));
        manager = HDXProcessManager::create(daemon);
        world.runUntilIdle();
    }

    platform::testing::World world;
    std::shared_ptr<FakeProcessStateProvider> daemon = std::make_shared<FakeProcessStateProvider>();
    std::shared_ptr<HDXProcessManager> manager;
};

void ReferenceLookupFirstAsked(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    int64_t serial = 0;
    for (auto _ : state) {
        std::string bundleID = "com.example.other." + std::to_string(serial++);
        benchmark::DoNotOptimize(fixture.manager->processesWithBundleID(&bundleID));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ReferenceLookupAskedAgain(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    const std::string bundleID = "com.example.application";
    benchmark::DoNotOptimize(fixture.manager->processesWithBundleID(&bundleID));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.manager->processesWithBundleID(&bundleID));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(ReferenceLookupFirstAsked)->Arg(32)->Arg(256);
BENCHMARK(ReferenceLookupAskedAgain)->Arg(32)->Arg(256);

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string again = "ReferenceLookupAskedAgain";
        if (!run.starts_with(again))
            return {};
        return {"ReferenceLookupFirstAsked" + run.substr(again.size()), "first_asked"};
    }, tonara::bench::RatioClock::Cpu);
}
