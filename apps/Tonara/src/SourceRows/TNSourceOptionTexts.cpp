// TNSourceOptionTexts: the option texts and the meter writes of a source.
#include "TNSourceOptionTexts.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/Dispatch/Queue.h"

#include "SourceRowFaces.h"
#include "TNDeviceModelSource.h"
#include "TNHotkey.h"
#include "TNModelSource.h"

namespace {

// These are UTF-8 strings of several bytes each, so they are joined as strings and not as single
// characters.
constexpr const char* kOpenQuote = "\u201C";
constexpr const char* kCloseQuote = "\u201D";

// A cast to the base device class decides, so a source of a class derived from it counts too. The
// text builders below use the answer to add the word "system".
bool isDeviceSource(const TNModelSource& source)
{
    return dynamic_cast<const TNDeviceModelSource*>(&source) != nullptr;
}

std::string inQuotes(const std::string& text)
{
    return kOpenQuote + text + kCloseQuote;
}

// The switch and the pop-up both end here, so neither can store a strategy without the observers
// being set up after it. The store comes first, because metering has to follow the new choice and
// not the one before it.
void storeMeterStrategy(TNModelSource& source, TNMeterActivationStrategy strategy)
{
    source.setMeterActivationStrategy(strategy);
    source.setupTapActivityObservers();
}

// None for a model that is neither a hot key nor a hot-key row.
std::optional<std::string> hotkeyTypeTitleOf(const std::shared_ptr<QXModelBase>& model)
{
    // A null result becomes nullopt here, which the three shortcut texts at the end turn into an
    // empty string.
    const std::shared_ptr<TNHotkey> hotkey = TNQXSourceHotkeyRowModel::hotkeyFrom(model);
    return hotkey ? std::optional<std::string>(hotkeyTypeLongTitle(hotkey->identifier.type)) : std::nullopt;
}

} // namespace

// The source's class decides, not its name, so a renamed system output still reads "output". A
// source that passes none of the three casts falls through to its quoted name.
std::string tooltipBase(const TNModelSource& source)
{
    if (dynamic_cast<const TNOutputDeviceModelSource*>(&source))
        return "output";
    if (dynamic_cast<const TNInputDeviceModelSource*>(&source))
        return "input";
    if (dynamic_cast<const TNFXDeviceModelSource*>(&source))
        return "effects";
    return inQuotes(source.name());
}

std::string optionsPopoverTitle(const TNModelSource& source)
{
    return inQuotes(source.name()) + " Options";
}

// The base goes in as given, so a caller that wants quotes adds them first. With "output" for a
// device source the result is "Show system output in menu bar".
std::string menuBarOptionTitle(const TNModelSource& source, const std::string& base)
{
    // The + operator binds tighter than ?:, so the parentheses are what confine the choice to the
    // middle of the text.
    std::string title = "Show " + (isDeviceSource(source) ? "system " + base : base) + " in menu bar";
    if (source.isAppSource())
        title += " when active";
    return title;
}

std::string sourceOptionsMenuBarTitle(const TNModelSource& source)
{
    return menuBarOptionTitle(source, tooltipBase(source));
}

// Walks the cluster boundaries once, remembers the end of cluster limit − 1 and cuts there only if
// a cluster beyond the limit turns up. With limit 3, "abcd" sets the cut after "b" and returns
// "ab…" at the fourth cluster, while "abc" runs out at three and comes back whole.
std::string graphemePrefixWithEllipsis(const std::string& text, std::size_t limit)
{
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the cut the same whatever the user's language. If ICU can't supply an
    // iterator, the text is returned uncut, so the label still has a name.
    std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !graphemes || limit == 0)
        return text;
    // The iterator refers to this string and doesn't copy it, so the string must stay unchanged
    // and outlive the walk.
    graphemes->setText(unicode);
    // The end of the (limit − 1)-th cluster, and whether a limit-th and one more follow.
    int32_t cut = graphemes->first();
    std::size_t counted = 0;
    for (int32_t next = graphemes->next(); next != icu::BreakIterator::DONE; next = graphemes->next()) {
        ++counted;
        // The boundary is a UTF-16 offset, so it may be applied only to the ICU string, never to
        // the UTF-8 text. With limit 1 this test never holds, the cut stays at 0 and a longer text
        // becomes the ellipsis alone.
        if (counted == limit - 1)
            cut = next;
        // The walk stops at the first cluster over the limit, so a very long name isn't read to
        // its end.
        if (counted > limit) {
            std::string prefix;
            unicode.tempSubString(0, cut).toUTF8String(prefix);
            return prefix + "\u2026";
        }
    }
    return text;
}

std::string sourceOptionsMenuBarLabel(const TNModelSource& source)
{
    if (!source.isAppSource())
        return sourceOptionsMenuBarTitle(source);
    // Only an application's name is shortened. One of 41 characters keeps 39 and gains the
    // ellipsis, which makes 40; one of exactly 40 stays whole and gets the full title. The quotes
    // are added after the cut, so the closing one is never lost.
    const std::string name = source.name();
    const std::string cut = graphemePrefixWithEllipsis(name, kMenuBarLabelNameLimit);
    if (cut == name)
        return sourceOptionsMenuBarTitle(source);
    return menuBarOptionTitle(source, inQuotes(cut));
}

// An empty list of offered strategies also gives the switch.
bool meterUsesToggle(const TNModelSource& source)
{
    const std::vector<TNMeterActivationStrategy> offered = source.offeredMeterActivationStrategies();
    return std::find(offered.begin(), offered.end(), TNMeterActivationStrategy::passive) == offered.end();
}

// Each strategy except "disabled" reads as on, "passive" included.
bool meteringEnabledForOptions(const TNModelSource& source)
{
    return source.meterActivationStrategy() != TNMeterActivationStrategy::disabled;
}

// Takes effect at once, unlike the pop-up's choice. Switching on replaces whatever strategy was
// stored, so a source set to "passive" becomes "alwaysActive".
void setMeteringEnabledForOptions(TNModelSource& source, bool enabled)
{
    storeMeterStrategy(source, enabled ? TNMeterActivationStrategy::alwaysActive : TNMeterActivationStrategy::disabled);
}

// Two strategies share the title "Active", so a title can't be turned back into a strategy.
std::string meterStrategyTitle(TNMeterActivationStrategy strategy)
{
    switch (strategy) {
    case TNMeterActivationStrategy::disabled:
        return "Disabled";
    case TNMeterActivationStrategy::passive:
        return "Passive";
    case TNMeterActivationStrategy::alwaysActive:
    case TNMeterActivationStrategy::enforcedActive:
        return "Active";
    }
    // Reached only by a value outside the enumerators above, which then reads as active.
    return "Active";
}

void setMeterStrategyFromMenu(const std::shared_ptr<TNModelSource>& source, TNMeterActivationStrategy strategy)
{
    // The queued block holds the source weakly, so a pending choice doesn't keep a removed source
    // alive.
    std::weak_ptr<TNModelSource> weakSource = source;
    platform::dispatch::Queue::main()->async([weakSource, strategy] {
        if (std::shared_ptr<TNModelSource> chosen = weakSource.lock())
            storeMeterStrategy(*chosen, strategy);
    });
}

// Names what a click would do, so the verb is the opposite of the present state. An application
// already shown gives "Click to stop showing “Player” in the menu bar when active"; the system
// output not yet shown gives "Click to show the system's output device in the menu bar".
std::string menuBarToolTip(const TNModelSource& source)
{
    const bool application = source.isAppSource();
    return std::string("Click to ") + (source.menuBar() ? "stop showing" : "show") + (application ? " " : " the system's ")
        + tooltipBase(source) + (application ? " in the menu bar when active" : " device in the menu bar");
}

std::string meterToolTip(const TNModelSource& source)
{
    const bool disabled = source.meterActivationStrategy() == TNMeterActivationStrategy::disabled;
    return std::string("Click to ") + (disabled ? "enable" : "disable") + " meters for "
        + (isDeviceSource(source) ? "the system " + tooltipBase(source) : tooltipBase(source));
}

// With effects running, the system output reads "Click to bypass effects processing for the
// system's default output".
std::string bypassToolTip(const TNModelSource& source)
{
    return std::string("Click to ") + (source.disableEffects() ? "re-enable" : "bypass") + " effects processing for "
        + (isDeviceSource(source) ? "the system's default " + tooltipBase(source) : tooltipBase(source));
}

// Uses the source's own name even for the system devices, where the other tool tips say "output"
// or "input".
std::string resetToolTip(const TNModelSource& source)
{
    return "Reset " + inQuotes(source.name()) + " to default settings";
}


std::string sourceHotkeyTitle(const std::shared_ptr<QXModelBase>& model)
{
    const std::optional<std::string> title = hotkeyTypeTitleOf(model);
    return title ? *title + ":" : std::string();
}

std::string sourceHotkeyLabel(const std::shared_ptr<QXModelBase>& model)
{
    const std::optional<std::string> title = hotkeyTypeTitleOf(model);
    return title ? *title + " shortcut" : std::string();
}

std::string sourceHotkeyHelp(const std::shared_ptr<QXModelBase>& model)
{
    std::optional<std::string> title = hotkeyTypeTitleOf(model);
    if (!title)
        return std::string();
    // The titles are plain ASCII words.
    std::transform(title->begin(), title->end(), title->begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return "Click to record " + inQuotes(*title) + " shortcut";
}
