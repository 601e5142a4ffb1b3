// platform::appkit::changeEffectiveAppearance: a change that may give views another effective appearance, and the
// views it did so told.
#pragma once

// The names the views under each root have before `change` runs are kept;
// afterwards each view whose effective appearance's name differs hears
// viewDidChangeEffectiveAppearance(), superviews before subviews. Views
// the change adds under a root hear nothing of it. Main thread.

#include <functional>
#include <vector>

namespace platform::appkit {

class View;

void changeEffectiveAppearance(const std::vector<View*>& roots, const std::function<void()>& change);

} // namespace platform::appkit
