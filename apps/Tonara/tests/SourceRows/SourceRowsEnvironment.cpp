// SourceRowsEnvironment: the suite's settings kept in a folder of this process's own, since the window mode
// stores its expanded flag there and the suite's processes run beside each other; and the application's markup
// installed over its bundle before any test, since the glyph models take their art from the bundle once.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Defaults/testing/ScratchDirectory.h"

#include "SourceRowsTesting.h"

namespace {

class ScratchSettings : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_directory = std::make_unique<platform::defaults::testing::ScratchDirectory>();
        sourcerows::installApplicationMarkup();
    }
    void TearDown() override { m_directory.reset(); }

private:
    std::unique_ptr<platform::defaults::testing::ScratchDirectory> m_directory;
};

[[maybe_unused]] ::testing::Environment* const kScratchSettings
    = ::testing::AddGlobalTestEnvironment(new ScratchSettings);

} // namespace
