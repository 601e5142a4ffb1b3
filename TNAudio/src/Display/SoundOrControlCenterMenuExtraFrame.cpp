/*
 * Runs one menu extra search on the given screen and turns any outcome other than found into the
 * noControlCenter error.
 */
#include "SoundOrControlCenterMenuExtraFrame.h"

#include "MenuExtraSearch.h"

platform::Result<CGRect> SoundOrControlCenterMenuExtraFrame(const std::shared_ptr<platform::appkit::Screen>& on)
{
    MenuExtraSearch::Result result = MenuExtraSearch(on, 0.5).run();
    if (result.kind == MenuExtraSearch::Result::Kind::found)
        return result.frame;
    return OSDFrameErrorMake(OSDFrameError::noControlCenter);
}
