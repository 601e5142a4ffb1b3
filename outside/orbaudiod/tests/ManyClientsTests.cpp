// ManyClientsTests: the orbaudiod program with two hundred clients, ten to a process, that hold meters and taps and then go.
#include "Archive.h"
#include "platform/Foundation/SanitizedBuild.h"
#include "KSAudiodBootstrap.h"
#include "KSAudiodServer.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform::mach;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

constexpr const char* kName = "test.orbaudiod.many";
// Clients share processes: each process of this test binary costs some 200 MB under AddressSanitizer,
// and two hundred of them at once outgrew the machine's memory. The daemon serves connections, so ten
// in one process are ten clients to it, and a process that ends takes all ten with it.
constexpr int kClientsPerProcess = 10;

// One client: checks in, makes a meter and a tap under names of its own and maps the meter's memory,
// which it holds for as long as the process lives. Answers 0, or the step that failed.
int holdOneClient(PortName bootstrap, const std::string& self)
{
    const char identifier[] = "com.example.client";
    PortName server = MACH_PORT_NULL;
    if (KSAudiodBootstrapConnect(bootstrap, 5000, reinterpret_cast<const uint8_t*>(identifier), sizeof identifier, &server) != 0)
        return 11;
    PortName notifier = MACH_PORT_NULL, tap = MACH_PORT_NULL;
    if (allocate(Right::Receive, &notifier) != KERN_SUCCESS || allocate(Right::Receive, &tap) != KERN_SUCCESS)
        return 12;
    const std::vector<uint8_t> meter = orbaudiod::archive(
        Dictionary {{"config", Value(Dictionary {{"uid", Value("M" + self)}, {"channel-count", Value(int64_t(2))}})}});
    void* reply = nullptr;
    uint32_t replySize = 0;
    PortName area = MACH_PORT_NULL;
    if (KSAudiodServerCreateMeter(server, meter.data(), uint32_t(meter.size()), notifier, &reply, &replySize, &area) != 0
        || !isValidName(area))
        return 13;
    (void)vmDeallocate(reply, replySize);
    void* mapped = nullptr;
    uint64_t mappedSize = 0;
    if (mapMemoryEntry(area, &mapped, &mappedSize) != KERN_SUCCESS)
        return 14;
    const std::vector<uint8_t> tapConfig = orbaudiod::archive(Dictionary {{"config", Value(Dictionary {{"uid", Value("T" + self)}})}});
    if (KSAudiodServerCreateTap(server, tapConfig.data(), uint32_t(tapConfig.size()), tap, &reply, &replySize) != 0)
        return 15;
    (void)vmDeallocate(reply, replySize);
    return 0;
}

// A client process: `count` clients, then ready, held until the process is killed.
int holdRole(const std::string& name, int count)
{
    PortName bootstrap = MACH_PORT_NULL;
    if (bootstrapLookUp(name, &bootstrap) != BOOTSTRAP_SUCCESS)
        return 10;
    for (int client = 0; client < count; ++client) {
        if (int failed = holdOneClient(bootstrap, std::to_string(getpid()) + "-" + std::to_string(client)))
            return failed;
    }
    RemoteTestSupport::signalReady();
    for (;;)
        pause();
}

const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked({
    {"hold", [](const std::string& name) { return holdRole(name, 1); }},
    {"hold-many", [](const std::string& name) { return holdRole(name, kClientsPerProcess); }},
});

// The daemon's open descriptors, the memory entries it maps (meters' levels), and its resident memory.
struct Holdings {
    size_t descriptors = 0;
    size_t sharedMappings = 0;
    size_t residentKiB = 0;

    static Holdings of(pid_t pid)
    {
        Holdings holdings;
        const std::string proc = "/proc/" + std::to_string(pid);
        std::error_code failed;
        for (auto entry = std::filesystem::directory_iterator(proc + "/fd", failed); !failed && entry != std::filesystem::directory_iterator();
             entry.increment(failed))
            ++holdings.descriptors;
        std::ifstream maps(proc + "/maps");
        for (std::string line; std::getline(maps, line);)
            holdings.sharedMappings += line.find("/memfd:mach-memory-entry") != std::string::npos;
        std::ifstream status(proc + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmRSS:"))
                holdings.residentKiB = std::stoul(line.substr(6));
        }
        return holdings;
    }
};

// Runs `predicate` until it holds, at most `patience` of real time: the daemon is another process.
bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds patience = 10s)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

TEST(OrbaudiodClients, TwoHundredClientsHoldMetersAndTapsAndLeaveTheDaemonAsTheyFoundIt)
{
    ASSERT_EQ(kRolesInstalled, 0);
    RemoteTestSupport::Directory directory;
    // Started under the soft limit most machines give, which two hundred clients exceed: the daemon raises its own.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 8192)
        GTEST_SKIP() << "the hard descriptor limit (" << saved.rlim_max << ") is below what two hundred clients need";
    rlimit lowered = saved;
    lowered.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    RemoteTestSupport::Peer daemon(ORBAUDIOD_EXECUTABLE,
        {"--bootstrap-name", kName, "--ready-fd", std::to_string(RemoteTestSupport::kReadyFd)}, {});
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(daemon.ready());

    // One client first, so that what the daemon makes once (its threads, its pools) is in the starting figures.
    {
        RemoteTestSupport::Peer first("hold", kName);
        ASSERT_TRUE(first.ready());
    }
    // Settled: its meter gone, and its connection's sockets, which the link closes at a later sweep.
    Holdings start = Holdings::of(daemon.pid());
    ASSERT_TRUE(eventually([&] {
        std::this_thread::sleep_for(200ms);
        const Holdings now = Holdings::of(daemon.pid());
        const bool settled = now.sharedMappings == 0 && now.descriptors == start.descriptors;
        start = now;
        return settled;
    })) << "the first client's meter and connection go with it";

    // Started in waves: many processes started at once on a loaded machine (under a sanitizer,
    // beside other suites) outlast both a client's own five-second bounds on its look-up and
    // connection and this test's patience. What is measured is the daemon holding all of them
    // at once, not how fast it takes a burst.
    constexpr size_t kClients = 200;
    constexpr size_t kProcesses = kClients / kClientsPerProcess;
    constexpr size_t kWave = 5;
    std::vector<std::unique_ptr<RemoteTestSupport::Peer>> holders;
    for (size_t wave = 0; wave < kProcesses; wave += kWave) {
        for (size_t index = wave; index < wave + kWave; ++index)
            holders.push_back(std::make_unique<RemoteTestSupport::Peer>("hold-many", kName));
        for (size_t index = wave; index < wave + kWave; ++index)
            ASSERT_TRUE(holders[index]->ready(60s)) << "process " << index << " holds " << kClientsPerProcess
                                                    << " meters and taps; its end (-1: still running): " << holders[index]->wait();
    }
    const Holdings held = Holdings::of(daemon.pid());
    EXPECT_EQ(held.sharedMappings, kClients) << "each client's meter is mapped in the daemon";
    EXPECT_GT(held.descriptors, start.descriptors + kClients);
    EXPECT_TRUE(daemon.isRunning());

    // Half are killed, half end on SIGTERM: either way their connections close, and the daemon lets go at once.
    for (size_t index = 0; index < kProcesses; ++index) {
        if (index % 2)
            (void)kill(holders[index]->pid(), SIGTERM);
    }
    holders.clear();
    Holdings end;
    EXPECT_TRUE(eventually([&] {
        end = Holdings::of(daemon.pid());
        return end.descriptors == start.descriptors && end.sharedMappings == start.sharedMappings;
    })) << "descriptors " << start.descriptors << " at the start, " << held.descriptors << " with the clients, " << end.descriptors
        << " after; shared mappings " << end.sharedMappings;
    // The heap keeps some of what it grew to; what matters is that it does not hold every client's share.
    // (AddressSanitizer holds freed memory in quarantine on purpose: there the figure says nothing.)
#if !TONARA_ADDRESS_SANITIZED
    EXPECT_LT(end.residentKiB, start.residentKiB + (held.residentKiB - std::min(held.residentKiB, start.residentKiB)) / 2 + 4096)
        << "resident " << start.residentKiB << " KiB at the start, " << held.residentKiB << " with the clients, " << end.residentKiB << " after";
#endif
    std::printf("orbaudiod with %zu clients: descriptors %zu -> %zu -> %zu, meter mappings %zu -> %zu -> %zu, resident %zu -> %zu -> %zu KiB\n",
        kClients, start.descriptors, held.descriptors, end.descriptors, start.sharedMappings, held.sharedMappings, end.sharedMappings,
        start.residentKiB, held.residentKiB, end.residentKiB);
}
