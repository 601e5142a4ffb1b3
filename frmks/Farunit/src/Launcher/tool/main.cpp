// FarunitHostLauncher: replaces itself with the unit host for the architecture its bundle or environment asks for.
#include "FarunitHostLauncher.h"
#include "VLAUBundle.h"

int main(int argc, char** argv)
{
    VLAULauncherInputs inputs;
    inputs.arguments.assign(argv, argv + argc);
    if (auto bundle = VLAUBundle::mainBundle()) {
        inputs.bundlePath = bundle->path();
        inputs.bundleIdentifier = bundle->bundleIdentifier();
    }
    return VLAURunHostLauncher(inputs, VLAULauncherSystem::real());
}
