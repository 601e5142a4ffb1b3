// A login framework that lacks its lock function.
extern "C" __attribute__((visibility("default"))) int fakeLoginFrameworkVersion()
{
    return 1;
}
