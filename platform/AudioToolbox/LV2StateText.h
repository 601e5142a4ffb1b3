// LV2StateText: whether a stored LV2 state text describes a state of a given plug-in, before lilv reads it.
#pragma once

#include <string>
#include <string_view>

namespace platform::audiotoolbox {

// lilv trusts a state text to name a preset subject and follows it without
// checking, and loses memory on statements it cannot read, so a text from
// storage or another process is read here first: true when it reads whole,
// every CURIE in it expands, and every subject that is a pset:Preset is a
// resource (a URI) that applies to `pluginURI`. Any thread; touches no lilv world.
bool isStateTextOfPlugin(std::string_view text, const std::string& pluginURI);

} // namespace platform::audiotoolbox
