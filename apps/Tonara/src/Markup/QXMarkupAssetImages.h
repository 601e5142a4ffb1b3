// QXMarkupAssetImages: the application's template images handed to the runtime's asset registry by name, once per name.
#pragma once

// Markup names images; those the application carries in its own resources
// reach the runtime's registry (QXAssets) through here. The set of names
// already registered is shared with every other code that registers asset
// images: a name in it is not registered again. Main thread only: the set is
// not guarded.
//
//     registerTemplateImages({"favorite", "chevron"});

#include <set>
#include <string>
#include <vector>

namespace platform::foundation {
class Bundle;
}

// The names registered with the runtime's asset registry so far; it only grows.
std::set<std::string>& registeredAssetNames();
// For each name: the application's image of that name marked as a template
// and, the first time the name is seen, registered under it. A name without
// an image is skipped and stays unregistered, so a later call finds it once it exists.
void registerTemplateImages(const std::vector<std::string>& names);
// The image `name` of `bundle`, as it is (not marked a template), registered
// the first time the name is seen with an image; a name the bundle lacks
// registers nothing. True when this call registered it.
bool registerAssetImage(const std::string& name, const platform::foundation::Bundle& bundle);
