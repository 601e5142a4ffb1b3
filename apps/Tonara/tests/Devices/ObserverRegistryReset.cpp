// ObserverRegistryReset: every test of this suite starts with no device observed, whatever the tests before it observed.
#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceObservers.h"

namespace {

// The registry keeps a device and its observers for the life of the process,
// as the application needs; between tests that would carry one world's
// devices, with their observers, into the next world.
class ForgetObserversAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { forgetInstalledObservers(); }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetObserversAfterEachTest);
    return true;
}();

} // namespace
