// GoldenText: a printed text compared with the file of it a person reviewed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace platform::foundation::testing {

// Fails the test when `printed` differs from the file at `golden`, or the file
// is missing. With TONARA_UPDATE_GOLDEN set, the file is written afresh first,
// so that the change shows in review.
inline void expectTextMatchesGoldenFile(const std::string& printed, const std::filesystem::path& golden)
{
    if (std::getenv("TONARA_UPDATE_GOLDEN"))
        std::ofstream(golden) << printed;
    std::ifstream file(golden);
    ASSERT_TRUE(file) << golden;
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(printed, expected.str()) << "against " << golden;
}

} // namespace platform::foundation::testing
