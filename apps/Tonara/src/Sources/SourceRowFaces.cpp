#include "SourceRowFaces.h"

#include <algorithm>

#include "MWDebugCenter.h"
#include "platform/Defaults/StandardDefaults.h"

namespace {

// Main thread, as the faces.
std::vector<TNQXSourceRowFace*>& liveRowFaces()
{
    static auto* faces = new std::vector<TNQXSourceRowFace*>();
    return *faces;
}

} // namespace

TNQXSourceRowFace::TNQXSourceRowFace(const std::shared_ptr<QXModelBase>& model) : TNQXSourceFace(model)
{
    liveRowFaces().push_back(this);
}

TNQXSourceRowFace::~TNQXSourceRowFace()
{
    std::erase(liveRowFaces(), this);
}

bool TNQXSourceRowFace::optionsAdvancedExpanded()
{
    std::optional<platform::foundation::Value> stored
        = platform::defaults::standardUserDefaults()->objectForKey(kOptionsAdvancedExpandedKey);
    return stored && stored->boolean().value_or(false);
}

void TNQXSourceRowFace::setOptionsAdvancedExpanded(bool expanded)
{
    const std::shared_ptr<platform::defaults::UserDefaults> defaults = platform::defaults::standardUserDefaults();
    const platform::foundation::Value value(expanded);
    std::optional<platform::foundation::Value> stored = defaults->objectForKey(kOptionsAdvancedExpandedKey);
    if (!stored || !stored->isIdenticalTo(value)) {
        if (platform::Result<void> written = defaults->setObject(kOptionsAdvancedExpandedKey, value); !written)
            MWLogDebuggerMessage("Tonara", "The advanced options' state was not stored: " + written.error().message);
    }
    // A copy: a face's observers may make or drop faces.
    const std::vector<TNQXSourceRowFace*> faces = liveRowFaces();
    for (TNQXSourceRowFace* face : faces) {
        if (std::find(liveRowFaces().begin(), liveRowFaces().end(), face) != liveRowFaces().end())
            face->modelChanged();
    }
}
