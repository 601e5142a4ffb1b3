// FarunitHostStandIn: stands for the unit host where the launcher is tested: prints what it was started with.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        std::printf("argv[%d]=%s\n", i, argv[i]);
    for (const char* name : {"VLAU_HOST_ARCH", "VLAU_LAUNCHER_SERVICE_NAME", "KSAUDIOD_SERVICE_LABEL"}) {
        const char* value = std::getenv(name);
        std::printf("%s=%s\n", name, value ? value : "<unset>");
    }
    return 0;
}
