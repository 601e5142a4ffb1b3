// TNEffectEditorHost: the main popover's part in showing effect editors, installed from above by its model.
#pragma once

// The effects cannot reach the main popover model, which sits above them:
// the model installs its opener here when it is made (TNQXMainModel), as
// the application controller fills TNGenieTargets. The opener keeps at most
// one unpinned editor open in the popover. Without one (no main popover in
// this process) an editor opens alone, and closing editors on the way out
// is nobody's business. Main thread.
//
//     TNEffectEditorHost::install([](const auto& effect) { return model.openEffectEditorFor(effect); });
//     TNEffectEditorHost::open(effect);   // the other unpinned editors close

#include <functional>
#include <memory>

class TNEffectModel;

class TNEffectEditorHost {
public:
    // True when the effect's editor was opened.
    using Opener = std::function<bool(const std::shared_ptr<TNEffectModel>& effect)>;

    // A second install replaces the first; none uninstalls.
    static void install(Opener opener);
    static bool installed();
    // The installed opener's answer; without one the effect's own openEditor().
    static bool open(const std::shared_ptr<TNEffectModel>& effect);
};
