// KSInstallerBase: the word tables of the installer actions.
#include "KSInstallerBase.h"

#include <array>
#include <cctype>

namespace {

// The three forms of one action's word; the accessors below hand them out as strings for messages.
struct ActionWords {
    const char* noun;
    const char* pastParticiple;
    const char* presentParticiple;
};

// Indexed by the action's value, so the rows must keep the enum's order. Values 0 and 1 share
// their words: a dry run reads like a real uninstall.
constexpr std::array<ActionWords, 5> kWords {{
    {"uninstall", "uninstalled", "uninstalling"},
    {"uninstall", "uninstalled", "uninstalling"},
    {"install", "installed", "installing"},
    {"update", "updated", "updating"},
    {"reinstall", "reinstalled", "reinstalling"},
}};

const ActionWords* wordsFor(KSInstallerAction action)
{
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    return action >= 0 && size_t(action) < kWords.size() ? &kWords[size_t(action)] : nullptr;
}

} // namespace

std::string KSInstallerBase::nounForAction(KSInstallerAction action)
{
    const ActionWords* words = wordsFor(action);
    return words ? words->noun : "";
}

std::string KSInstallerBase::verbPastParticipleForAction(KSInstallerAction action)
{
    const ActionWords* words = wordsFor(action);
    return words ? words->pastParticiple : "";
}

std::string KSInstallerBase::verbPresentParticipleForAction(KSInstallerAction action)
{
    const ActionWords* words = wordsFor(action);
    return words ? words->presentParticiple : "";
}

std::string KSInstallerBase::capitalised(std::string word)
{
    // toupper() is undefined for negative char values, hence the unsigned char.
    if (!word.empty())
        word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}
