// TextViewRestyle: every text view of the process drawn in the theme's accent and kept free of automatic edits.
#pragma once

// Installed once, over every text view's frame change: each time a frame is
// set (whoever sets it) the view draws no background, its insertion point and
// its selection take the current theme's accent (the selection at alpha 0.3,
// its other attributes left as they were), and completion, correction,
// replacement, quote and dash substitution, spell and grammar checking and
// link and data detection are switched off, whatever they were. Main thread.

namespace platform::appkit {
class TextView;
}

// A second call changes nothing.
void TNInstallTextViewRestyle();

void TNRestyleTextView(platform::appkit::TextView& view);
