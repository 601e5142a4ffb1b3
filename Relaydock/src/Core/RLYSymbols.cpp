// RLYSymbols: the model and combination tables and the choice between them.
#include "RLYSymbols.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// Turns the model identifiers of a receiver and its group into one symbol name.
// RLYModelFromTxtRecord yields the string that RLYSymbolName looks up, so its cluster suffix has
// to match the suffixed keys of the model table. RLYSymbolNameForGroup maps the receiver and its
// members through RLYSymbolName, tries the set of results in the combination table and adds the
// ending last, which is why both tables hold names without ".fill".
const std::map<std::string, std::string, std::less<>>& modelSymbols()
{
    // Allocated once and never freed, so the reference stays valid even while statics are
    // destroyed at exit. std::less<> lets find take a string_view without building a string.
    static const auto& table = *new const std::map<std::string, std::string, std::less<>>{
        {"MacBookPro18,3", "laptopcomputer"},
        {"MacBookPro18,1", "laptopcomputer"},
        {"MacBookPro16,1", "laptopcomputer"},
        {"MacBookPro16,2", "laptopcomputer"},
        {"MacBookAir10,1", "laptopcomputer"},
        {"MacBookAir9,1", "laptopcomputer"},
        {"iMac21,1", "desktopcomputer"},
        {"iMac21,2", "desktopcomputer"},
        {"MacMini9,1", "macmini"},
        {"MacStudio1,1", "macstudio"},
        {"MacStudio2,1", "macstudio"},
        {"MacPro7,1", "macpro.gen1"},
        {"AudioAccessory1,1", "homepod"},
        {"AudioAccessory1,2", "homepod"},
        {"AudioAccessory5,1", "homepodmini"},
        {"AudioAccessory1,1-TightSyncCluster", "homepod.2"},
        {"AudioAccessory1,2-TightSyncCluster", "homepod.2"},
        {"AudioAccessory5,1-TightSyncCluster", "homepodmini.2"},
    };
    return table;
}

const std::map<std::set<std::string>, std::string>& combinedSymbols()
{
    // The order of the symbols does not matter, but the whole set must match: "homepod" with
    // "appletv" is found, the same two with a third symbol are not.
    static const auto& table = *new const std::map<std::set<std::string>, std::string>{
        {{"homepodmini.2", "appletv"}, "homepodmini.and.appletv"},
        {{"homepodmini", "appletv"}, "homepodmini.and.appletv"},
        {{"homepod.2", "appletv"}, "homepod.and.appletv"},
        {{"homepod", "appletv"}, "homepod.and.appletv"},
        {{"homepodmini", "hifispeaker"}, "hifispeaker.and.homepod.mini"},
        {{"homepod", "hifispeaker"}, "hifispeaker.and.homepod"},
        {{"homepod", "homepodmini"}, "homepod.and.homepod.mini"},
    };
    return table;
}

} // namespace

std::string RLYSymbolName(std::string_view model)
{
    const auto& table = modelSymbols();
    if (const auto found = table.find(model); found != table.end())
        return found->second;
    const std::string lower = RLYLowerCased(model);
    // The first match wins, so the longer words must stand before "mac": "MacBookPro17,1" meets
    // "macbook" and gives "laptopcomputer", while "Mac14,2" falls through to "mac" and gives
    // "desktopcomputer".
    static const std::pair<const char*, const char*> words[] = {
        {"macbook", "laptopcomputer"},
        {"macmini", "macmini"},
        {"mac", "desktopcomputer"},
        {"appletv", "appletv"},
        {"audioaccessory", "hifispeaker"},
    };
    for (const auto& [word, symbol] : words) {
        if (lower.find(word) != std::string::npos)
            return symbol;
    }
    return "airplay.audio";
}

std::optional<std::string> RLYCombinedSymbolName(const std::set<std::string>& symbols)
{
    const auto& table = combinedSymbols();
    if (const auto found = table.find(symbols); found != table.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::string> RLYModelFromTxtRecord(const RLYTxtRecord& record)
{
    if (auto am = RLYTxtValue(record, "am"))
        return am;
    if (auto model = RLYTxtValue(record, "model")) {
        // "AudioAccessory5,1" becomes "AudioAccessory5,1-TightSyncCluster", which the model table
        // maps to "homepodmini.2". A value from "am" has already been returned and never gets the
        // suffix.
        if (record.contains("tsid"))
            *model += "-TightSyncCluster";
        return model;
    }
    return std::nullopt;
}

std::string RLYSymbolNameForGroup(
    const std::optional<std::string>& model, const std::vector<std::string>& subdeviceModels)
{
    if (!model)
        return "airplay.audio";
    const std::string own = RLYSymbolName(*model);
    // Equal symbols collapse: a "homepod" with a "homepod" member leaves one entry, which has no
    // combination, so the receiver's own symbol is kept. A member of unknown model adds
    // "airplay.audio", which stops an otherwise matching pair.
    std::set<std::string> symbols{own};
    for (const std::string& subdevice : subdeviceModels)
        symbols.insert(RLYSymbolName(subdevice));
    const std::string candidate = RLYCombinedSymbolName(symbols).value_or(own);
    if (candidate == "laptopcomputer" || candidate == "desktopcomputer" || candidate == "airplay.audio")
        return candidate;
    return candidate + ".fill";
}
