// TNQXPreviewContent: the sample sources.
#include "TNQXPreviewContent.h"

#include <memory>
#include <vector>

#include "MWApplicationReference.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNModelSource.h"

// Replaces the list's sources with three device sources and the applications among three fixed
// paths that yield a reference, then adds effects to the first application. The effects come last
// because they go to an application read back from the list, after setSources has taken the
// sources in.
void fillPreviewContent(SourceList& list)
{
    std::vector<std::shared_ptr<TNModelSource>> sources{TNModelSource::output(), TNModelSource::input(), TNModelSource::soundEffects()};
    const char* const paths[] = {"/System/Applications/Music.app", "/Applications/Safari.app", "/System/Applications/TV.app"};
    double position = 0;
    for (const char* path : paths) {
        auto reference = MWApplicationReference::initWithPath(path);
        // A path without a reference is skipped before position++ runs, so positions stay
        // consecutive: without Safari, Music gets 0 and TV gets 1.
        if (!reference)
            continue;
        auto application = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, true);
        application->setPosition(position++);
        sources.push_back(application);
    }
    list.setSources(sources);
    const auto applications = list.appSources();
    if (applications.empty())
        return;
    const auto& first = applications.front();
    first->resetToDefaults({});
    first->loadDeferredEffects();
    // Read after the reset and the deferred load, so the two new effects are appended behind
    // whatever those left in place.
    TNEffectList effects = first->effects();
    effects.push_back(std::make_shared<TNHeadphoneEQModel>());
    effects.push_back(std::make_shared<TNBalanceOrTNPanEffectModel>());
    first->setEffects(effects);
}
