// QXMarkupConstantsTests: the markup's process-wide constants first used from several threads at once, each built once.
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QXMarkupAssetImages.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupPalette.h"

namespace {

// Where each constant lives, as one thread found it.
using Addresses = std::array<const void*, 10>;

Addresses firstUse()
{
    return {&QXMarkupColor::named(), &QXMarkupColor::content(), &QXMarkupColor::defaultTemplate(),
        &QXMarkupColor::keyWindowDimmedColourNames(), &QXMarkupColor::effectBypassColourNames(), &QXMarkupFont::weightNames(),
        &QXMarkupFont::standard(), &QXMarkupFont::bold13(), &paletteCatalogueNames(), &registeredAssetNames()};
}

} // namespace

// This suite runs under ThreadSanitizer too: a construction that raced would show there.
TEST(QXMarkupConstants, FirstUseFromSeveralThreadsBuildsEachOnce)
{
    constexpr int kThreads = 8;
    std::vector<Addresses> seen(kThreads);
    std::atomic<int> waiting {kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Start together, so that first use is contended.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) { }
            seen[i] = firstUse();
            (void)QXMarkupColor::catalog("label", 50).info();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 1; i < kThreads; ++i)
        EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
    EXPECT_FALSE(QXMarkupColor::named().empty());
    EXPECT_EQ(QXMarkupFont::weightNames().size(), 9u);
}
