// MenuRebuilding: what a menu that builds itself from a menu value answers to.
#pragma once

// The backing menus derive from it beside platform::appkit::Menu; a plain
// menu has nothing to rebuild, so requests sent to one do nothing. Main
// thread.

class MenuRebuilding {
public:
    virtual ~MenuRebuilding() = default;
    // Builds the items again, now.
    virtual void rebuild() = 0;
    // One rebuild a moment later, however many requests come meanwhile (spelt so).
    virtual void rebuildCoealesced() = 0;
};
