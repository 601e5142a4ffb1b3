// HDXTapIOContextConfig+TNAudioNamingTests: a tapped stream is named after its first process, or not at all.
#include "HDXTapIOContextConfig+TNAudioNaming.h"

#include <gtest/gtest.h>

#include "HDXProcess.h"
#include "HDXProcessReferenceWith.h"
#include "HDXTapConfig.h"

// Reads firstProcessName from one config twice: with no processes set the result is empty, and
// with two set it is the name of the first in list order, "Player".
TEST(TapStreamNaming, TheFirstListedProcessNamesTheStream)
{
    HDXTapIOContextConfig config("STREAM-1", nullptr, std::string(HDXTapVarietyApplication));
    EXPECT_FALSE(firstProcessName(config)) << "no processes";
    std::vector<std::shared_ptr<HDXProcess>> processes {
        HDXProcess::initWithReference(HDXProcessReferenceWith(std::nullopt, std::string("Player"), false)),
        HDXProcess::initWithReference(HDXProcessReferenceWith(std::nullopt, std::string("Recorder"), false)),
    };
    // Passed by address; the local vector is still alive when the name is read.
    config.setProcesses(&processes);
    EXPECT_EQ(firstProcessName(config), "Player");
}
