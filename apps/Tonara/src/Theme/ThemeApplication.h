// ThemeApplication: the chosen accent and appearance pushed into the theme centre and the toolkit, and every window repainted with them.
#pragma once

// The style tables, assets and colour sheet are merged into the info store
// once per process, at the first application; later applications only
// adjust the named colours "accent" and "menuHighlightContent" and the
// appearance mode. The observers (the application's active state with
// VoiceOver, the workspace's accessibility display options) are installed
// once and live for the process. Main thread.
//
//     ThemeApplication::applySelectedAppColor();   // at launch, after a pick, after a factory reset

#include <string>

#include "platform/CoreGraphics/Color.h"

class ThemeApplication {
public:
    // The stored choice ("selectedAppColor", read safely) given to the centre as tint and both accents, the
    // system accent no longer followed; then applyTheme() and the observers.
    static void applySelectedAppColor();
    // The centre's accent into the toolkit, the theme-change notice posted and every window repainted.
    static void applyTheme();
    // The toolkit's appearance mode from the centre's theme and the increase-contrast setting; when either
    // changed and `post`, the theme-change notice and a repaint. True when anything changed.
    static bool updateAppearanceMode(bool post);
    // Every window's markup views updated in full and redrawn, the tinted images (those the toolkit drew tinted by
    // name and those of the views' tinted image painters) flushed once each, and archive layers' painters re-applied.
    static void refreshThemedViews();
    static void installThemeObservers();

    // "darkMode" while the centre's theme in use is dark, else "lightMode".
    static std::string appearanceModeName();

    // What tests watch: how often the once-per-process merge and the observers' installation ran, repaints, and
    // images flushed.
    struct Counts {
        int onceMerges = 0;
        int observerInstalls = 0;
        int refreshes = 0;
        int imageFlushes = 0;
    };
    static Counts counts();
};
