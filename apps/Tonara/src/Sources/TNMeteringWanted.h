// TNIsMeteringWanted: whether somebody watches a source's level meter, as graph control's meter controller answers.
#pragma once

#include <functional>
#include <memory>

class HDXDevice;
class TNModelSource;

// The meter controller installs its answer when it is made; before that no
// meter is registered, so no meter is watched. Any thread.
using TNMeteringWantedQuery = std::function<bool(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device)>;

// A meter with a frame rate above 0 at the source's own address or at its meter on `device`.
bool TNIsMeteringWanted(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
// None answers false again.
void TNSetMeteringWantedQuery(TNMeteringWantedQuery query);
