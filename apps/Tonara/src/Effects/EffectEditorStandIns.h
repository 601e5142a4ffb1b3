// The interface pieces an effect's editor calls, as recorders: the application controller's genie targets, the
// windows' key-view loops; and the makers of the kinds' row markups.
#pragma once

// They record what they are asked, so that tests read the calls, until the
// interface layers that show them land. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "QXMarkupNode.h"
#include "TNGenieTarget.h"

class TNEffectModel;
class QXModelBase;

// The application controller's genie targets: for a source, its target in the
// main popover or the status item's menu; without one, the status item's
// button while it shows. The controller (or a test) fills the seam with its
// answer, since the effects cannot reach the controller itself; each request
// is recorded with the source's uid.
class TNGenieTargets {
public:
    using GenieTargets = std::function<std::optional<TNGenieTarget>(const QXModelBase* source)>;
    static std::optional<TNGenieTarget> genieTarget(const QXModelBase* source);
    static void setGenieTargets(GenieTargets targets);
    // The uid of each source asked for, none for a request without one.
    static std::vector<std::optional<std::string>> genieRequests();
    static void reset();
};

// The row markups of the effect kinds. They are built by the effect rows,
// a layer above the effects, which fill these makers at start-up; a kind's
// closure (qxEffectRowMarkup) answers its maker's markup, and no markup
// while its maker is unset.
struct TNEffectRowMarkupMakers {
    using Maker = std::function<std::vector<QXMarkupNode>()>;
    Maker preset;
    Maker headphoneEQ;
    Maker balance;
    Maker volumeOverdrive;
    // The content of an effect's editor popover.
    Maker editorPopover;

    static TNEffectRowMarkupMakers& shared();
    // A closure that asks the maker `member` names when it runs, so that makers filled later are used.
    static std::function<std::vector<QXMarkupNode>()> closure(Maker TNEffectRowMarkupMakers::*member);
};

// A menu item as the menus would show it: what it says, what choosing it
// does, whether it can be chosen, whether it carries a check mark.
struct TNMenuItem {
    std::string title;
    std::function<void()> action;
    bool enabled = true;
    bool chosen = false;
    std::string keyEquivalent;
};
// One item of a row's context menu.
using TNContextMenuItem = TNMenuItem;

// The windows' key-view loops: counts the recalculations of the visible windows.
class QXKeyViewLoops {
public:
    static void recalculateForVisibleWindows();
    static int recalculations();
    static void reset();
};
