// PrivateSettings: a test program whose tests store settings keeps them in a folder of its own process.
#pragma once
// ctest runs each test of a program in a process of its own, beside the
// others and in one home, and the defaults follow each other's writes to
// the same files: one test's fixture clearing a key could change what
// another test was about to read. Including this header in any source file
// of the program makes each of its tests start with the settings in a
// scratch folder of the process, kept for the run; a test that makes a
// ScratchDirectory of its own uses that one while it lives. Programs the
// tests start read the home's settings as before.
#include <gtest/gtest.h>

#include <optional>

#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/testing/ScratchFolder.h"

namespace platform::defaults::testing {

class PrivateSettingsFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { m_folder.emplace("defaults-run"); }
    // At each test's start, not once: a ScratchDirectory of an earlier test sets the user's folder back as it ends.
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (m_folder)
            UserDefaults::setDirectory(m_folder->path());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        UserDefaults::setDirectory(std::nullopt);
        m_folder.reset();
    }

private:
    std::optional<foundation::testing::ScratchFolder> m_folder;
};

// Inline: appended once per program however many of its files include this; gtest owns the listener.
inline const bool kPrivateSettingsFolder
    = (::testing::UnitTest::GetInstance()->listeners().Append(new PrivateSettingsFolder), true);

} // namespace platform::defaults::testing
