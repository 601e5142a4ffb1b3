// WidthTransitionEnvironment: the suite's settings kept in a folder of this process's own, since the window mode
// stores its expanded flag there, the gate reads the live default there and the suite's processes run beside
// each other.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Defaults/testing/ScratchDirectory.h"

namespace {

class WidthTransitionScratchSettings : public ::testing::Environment {
public:
    void SetUp() override { m_directory = std::make_unique<platform::defaults::testing::ScratchDirectory>(); }
    void TearDown() override { m_directory.reset(); }

private:
    std::unique_ptr<platform::defaults::testing::ScratchDirectory> m_directory;
};

[[maybe_unused]] ::testing::Environment* const kWidthTransitionScratchSettings
    = ::testing::AddGlobalTestEnvironment(new WidthTransitionScratchSettings);

} // namespace
