// TNQXSourceRowControls: the controls in a source row's header: the volume controls (mute button with its timed-mute
// menu, the slider with its boost range, the readout), the boost toggle and the favourite star with its placeholder.
#pragma once

// Pure builders over the row's keys (its source's, through the key-value
// table the main popover's model fills); the mute button's press finds the
// source by walking up from the pressed view. Main thread, as the interface
// code that builds markup. The status item's alternate menu hosts the same
// volume controls in a container of its own size.
//
//     auto volume = TNQXSourceRowControls::volumeControls();    // 20 high, shown on "volumeVisible"
//     auto star = TNQXSourceRowControls::favoriteStar();        // in a centred 10 × 28 slot

#include <memory>
#include <string>

#include "QXMarkupNode.h"

class TNModelSource;

namespace TNQXSourceRowControls {

QXMarkupNode volumeControls();
QXMarkupNode muteButton();
QXMarkupNode sliderAndReadout();
// In a centred 24 × 24 slot.
QXMarkupNode boostToggle();
// In a centred 10 × 28 slot: the star, or the empty placeholder that keeps its place.
QXMarkupNode favoriteStar();

// `content` in a 20 × 20 box that passes clicks to the button around it.
QXMarkupNode contentSlot(const QXMarkupNode& content);
// The source of the row a view belongs to, or none.
std::shared_ptr<TNModelSource> rowSource(const std::shared_ptr<platform::appkit::View>& view);
// The slider's spoken value: the volume as a whole percentage and "%".
std::string sliderValueText(const TNModelSource& source);

} // namespace TNQXSourceRowControls
