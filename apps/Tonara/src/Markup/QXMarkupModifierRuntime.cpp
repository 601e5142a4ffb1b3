// installMarkupModifierRuntime: the once-flag and its count.
#include "QXMarkupModifierRuntime.h"

namespace {

int& installCount()
{
    static int count = 0;
    return count;
}

} // namespace

void installMarkupModifierRuntime()
{
    if (installCount() > 0)
        return;
    ++installCount();
}

bool markupModifierRuntimeInstalled()
{
    return installCount() > 0;
}

int markupModifierRuntimeInstallCount()
{
    return installCount();
}
