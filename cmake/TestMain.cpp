// The main() of every test executable: tests run alike under ctest and by hand.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // No test logs into the machine's trace ring, however it is started; a
    // test that needs a ring names one of its own, and a test's child process
    // is started with the ring its parent chose. Helper processes inherit it.
    setenv("HDX_LOG_RING", "off", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
