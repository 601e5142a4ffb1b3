// TNEffectEditorHost: the installed opener.
#include "TNEffectEditorHost.h"

#include <utility>

#include "TNEffectModel.h"

namespace {

// Main thread; reached by queued work at exit, so never destroyed.
TNEffectEditorHost::Opener& opener()
{
    static auto& installed = *new TNEffectEditorHost::Opener;
    return installed;
}

} // namespace

void TNEffectEditorHost::install(Opener installing)
{
    opener() = std::move(installing);
}

bool TNEffectEditorHost::installed()
{
    return static_cast<bool>(opener());
}

bool TNEffectEditorHost::open(const std::shared_ptr<TNEffectModel>& effect)
{
    if (!effect)
        return false;
    if (opener())
        return opener()(effect);
    return effect->openEditor();
}
