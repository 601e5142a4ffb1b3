/*
 * Turns a case into an Error whose text joins domain and case name, such as
 * OSDFrameError.noScreen.
 */
#include "OSDFrameError.h"

platform::Error OSDFrameErrorMake(OSDFrameError error)
{
    // Indexed by the case's number, so the order must follow the enum.
    const char* names[] = {"noWindowList", "noScreen", "menuExtraOffScreen", "noControlCenter", "noAXFrame"};
    return platform::Error {kOSDFrameErrorDomain, int64_t(error), std::string(kOSDFrameErrorDomain) + "." + names[int(error)]};
}
