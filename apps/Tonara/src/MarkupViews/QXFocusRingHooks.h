// QXFocusRingHooks: the exchanges through which focus rings hear of changes inside their sources (a view's focus-ring
// mask changed, an archive layer displayed new content) and keep marked painters out of their captures.
#pragma once

// Installed once per process by installFocusRingHooks, after the markup
// modifier run time; they stay for the process's life and every view and
// archive layer runs through them. A view marked "qxFocusRingIgnored", and
// anything noted while a ring captures, tells no ring; a painter whose info
// marked it so draws nothing while a ring captures. Main thread.
//
//     platform::appkit::noteFocusRingMaskChanged(*source);   // its ring shows, refreshes or hides again

namespace platform::appkit {
class View;
}
class QXPainter;

struct QXFocusRingHooks {
    // What installFocusRingHooks runs; registering the ring view hands it in.
    static void install();
    // An archive layer of `view` displayed: the ring owning the view hears that its mask changed.
    static void noteLayerDisplayed(platform::appkit::View& view);
    // Whether `view`'s markup info marks it "qxFocusRingIgnored".
    static bool isIgnored(const platform::appkit::View& view);
    // Whether `painter`'s last info, read once the hooks were in, marked it "qxFocusRingIgnored".
    static bool isIgnored(const QXPainter& painter);
};
