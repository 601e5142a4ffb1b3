// TNModelSource+RowTexts: each text from the source's name and one of its flags.
#include "TNModelSource+RowTexts.h"

#include "SourceRowAnswers.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"

namespace {

std::string quoted(const std::string& name)
{
    return "“" + name + "”";
}

} // namespace

std::string volumeHelp(const TNModelSource& source)
{
    const std::string base = tooltipBase(source);
    // No quotes are added here, because tooltipBase already supplies them around an application's
    // name. A device source with the base "output" gives "Set the system output volume".
    return "Set " + (source.isDeviceSource() ? "the system " + base : base) + " volume";
}

std::string muteHelp(const TNModelSource& source)
{
    // Like the other two-way texts, this names what a click would do, not the present state: a
    // muted source reads "Unmute".
    return std::string(muteVisualMuted(source) ? "Unmute" : "Mute") + " " + quoted(source.name());
}

std::string faveHelp(const TNModelSource& source)
{
    return std::string(source.faved() ? "Unfavorite" : "Favorite") + " " + quoted(source.name());
}

std::string boostHelp(const TNModelSource& source)
{
    return std::string(source.boost() ? "Turn off" : "Turn on") + " Deraz Uzode for " + quoted(axDesc(source));
}

std::string disclosureHelp(const TNModelSource& source)
{
    return std::string(source.isExpanded() ? "Hide" : "Show") + " details for " + quoted(source.name());
}

std::string stopExcludingHelp(const TNModelSource& source)
{
    return "Stop excluding " + quoted(source.name()) + " from processing";
}

std::string addEffectHelp(const TNModelSource& source)
{
    return "Select effects to adjust audio from " + quoted(source.name());
}

// A change here also reaches boostHelp and the message spoken when a timed mute ends, which both
// name the source through it.
std::string axDesc(const TNModelSource& source)
{
    return source.name();
}

std::string bypassEffectsKeyEquivalent(const TNModelSource&)
{
    return "⌥⌘B";
}
