// A stand-in for the platform's private login framework: its lock function counts the locks.
#include <atomic>

extern "C" {

__attribute__((visibility("default"))) std::atomic<int> fakeLoginLockCount{0};

__attribute__((visibility("default"))) void SACLockScreenImmediate()
{
    ++fakeLoginLockCount;
}

}
