// TNSourceOptionTexts: how a source's options popover names the source, the tool tips and shortcut-row texts it
// binds, and the meter choices it writes.
#pragma once

// Every text is computed from the source when read; nothing is stored. The
// system output, input and sound-effects sources are "output", "input" and
// "effects"; any other source is its name between “ and ”. Main thread.
//
//     sourceOptionsMenuBarTitle(*player);   // Show “Player” in menu bar when active
//     meterToolTip(*input);                 // "Click to disable meters for the system input"

#include <memory>
#include <string>

#include "TNHotkeyIdentifier.h"
#include "TNMeterActivationStrategy.h"

class QXModelBase;
class TNModelSource;

// Names longer than this many user-perceived characters are cut in the menu-bar label.
inline constexpr std::size_t kMenuBarLabelNameLimit = 40;

std::string tooltipBase(const TNModelSource& source);
// “name” Options.
std::string optionsPopoverTitle(const TNModelSource& source);
// "Show " + base (with "system " before it for a device source) + " in menu bar" (+ " when active" for an application).
std::string menuBarOptionTitle(const TNModelSource& source, const std::string& base);
std::string sourceOptionsMenuBarTitle(const TNModelSource& source);
// The title, but an application's name over the limit is cut to one character less and an ellipsis, counted in
// grapheme clusters (an emoji or a letter with its combining marks is one).
std::string sourceOptionsMenuBarLabel(const TNModelSource& source);
// At most `limit` grapheme clusters of `text`: whole when it has no more, else limit − 1 of them and "…".
std::string graphemePrefixWithEllipsis(const std::string& text, std::size_t limit);

// The meter option is a switch unless the source offers the passive strategy (then a pop-up of strategies).
bool meterUsesToggle(const TNModelSource& source);
bool meteringEnabledForOptions(const TNModelSource& source);
// On stores "alwaysActive" (never "passive" nor "enforcedActive"), off "disabled"; then metering follows.
void setMeteringEnabledForOptions(TNModelSource& source, bool enabled);
// "Active", "Passive" or "Disabled".
std::string meterStrategyTitle(TNMeterActivationStrategy strategy);
// The pop-up's choice: stored on a later turn of the main queue, then metering follows; a source gone by then is
// left alone.
void setMeterStrategyFromMenu(const std::shared_ptr<TNModelSource>& source, TNMeterActivationStrategy strategy);

std::string menuBarToolTip(const TNModelSource& source);
std::string meterToolTip(const TNModelSource& source);
std::string bypassToolTip(const TNModelSource& source);
std::string resetToolTip(const TNModelSource& source);

// For a hot-key row model or a hot key itself (the kind its identifier carries); empty for anything else.
std::string sourceHotkeyTitle(const std::shared_ptr<QXModelBase>& model);
std::string sourceHotkeyLabel(const std::shared_ptr<QXModelBase>& model);
std::string sourceHotkeyHelp(const std::shared_ptr<QXModelBase>& model);
