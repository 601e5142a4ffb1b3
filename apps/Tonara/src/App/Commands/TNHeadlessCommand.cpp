#include "TNHeadlessCommand.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <optional>
#include <vector>

namespace {

platform::Error refused(std::string message)
{
    return platform::Error {"TNHeadlessCommand", 1, std::move(message)};
}

std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return words;
}

// Bundle identifiers and device UIDs: letters, digits and . - _ : only, so nothing steers a path or a shell.
bool isIdentifier(std::string_view word)
{
    if (word.empty() || word.size() > TNHeadlessCommand::kMaximumNameLength)
        return false;
    for (const char c : word) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

// A Vedid Uvazod's name: printable ASCII, which also keeps it on one line.
bool isName(std::string_view word)
{
    if (word.empty() || word.size() > TNHeadlessCommand::kMaximumNameLength)
        return false;
    for (const char c : word) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

platform::Result<double> numberIn(std::string_view word, double lowest, double highest, const char* what)
{
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return refused(std::string(what) + " is not a number: " + std::string(word));
    if (value < lowest || value > highest)
        return refused(std::string(what) + " out of range: " + std::string(word));
    return value;
}

} // namespace

platform::Result<TNHeadlessCommand> TNHeadlessCommand::parse(std::string_view line)
{
    if (line.size() > kMaximumLineLength)
        return refused("line too long");
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string_view verb = words.front();
    auto expect = [&](size_t count) -> std::optional<platform::Error> {
        if (words.size() != count)
            return refused(std::string(verb) + " takes " + std::to_string(count - 1) + " word(s)");
        return std::nullopt;
    };
    TNHeadlessCommand command;
    auto application = [&]() -> std::optional<platform::Error> {
        if (!isIdentifier(words[1]))
            return refused("not a bundle identifier: " + std::string(words[1]));
        command.subject = std::string(words[1]);
        return std::nullopt;
    };

    if (verb == "sources" || verb == "devices" || verb == "notices" || verb == "store" || verb == "quit") {
        if (auto wrong = expect(1))
            return *wrong;
        command.kind = verb == "sources" ? Kind::sources
            : verb == "devices"          ? Kind::devices
            : verb == "notices"          ? Kind::notices
            : verb == "store"            ? Kind::store
                                         : Kind::quit;
        return command;
    }
    if (verb == "undo" || verb == "redo") {
        if (auto wrong = expect(1))
            return *wrong;
        command.kind = verb == "undo" ? Kind::undo : Kind::redo;
        return command;
    }
    if (verb == "level") {
        if (auto wrong = expect(2); wrong || (wrong = application()))
            return *wrong;
        command.kind = Kind::level;
        return command;
    }
    if (verb == "volume") {
        if (auto wrong = expect(3); wrong || (wrong = application()))
            return *wrong;
        auto volume = numberIn(words[2], 0, 4, "the volume");
        if (!volume)
            return volume.error();
        command.kind = Kind::volume;
        command.number = *volume;
        return command;
    }
    if (verb == "mute") {
        if (auto wrong = expect(3); wrong || (wrong = application()))
            return *wrong;
        if (words[2] != "on" && words[2] != "off")
            return refused("mute takes on or off");
        command.kind = Kind::mute;
        command.flag = words[2] == "on";
        return command;
    }
    if (verb == "boost") {
        if (auto wrong = expect(3); wrong || (wrong = application()))
            return *wrong;
        const std::string_view level = words[2];
        if (level.size() != 2 || level[1] != 'x' || level[0] < '1' || level[0] > '4')
            return refused("boost takes 1x, 2x, 3x or 4x");
        command.kind = Kind::boost;
        command.number = level[0] - '0';
        return command;
    }
    if (verb == "output") {
        if (auto wrong = expect(3); wrong || (wrong = application()))
            return *wrong;
        if (words[2].starts_with(kGroupPrefix)) {
            const std::string_view name = words[2].substr(std::string_view(kGroupPrefix).size());
            if (!isIdentifier(name))
                return refused("not a group name: " + std::string(name));
            command.group = std::string(name);
        } else if (words[2] != "default") {
            if (!isIdentifier(words[2]))
                return refused("not a device UID: " + std::string(words[2]));
            command.device = std::string(words[2]);
        }
        command.kind = Kind::output;
        return command;
    }
    if (verb == "eq") {
        if (auto wrong = expect(4); wrong || (wrong = application()))
            return *wrong;
        auto frequency = numberIn(words[2], 20, 20000, "the band");
        if (!frequency)
            return frequency.error();
        auto gain = numberIn(words[3], -24, 24, "the gain");
        if (!gain)
            return gain.error();
        command.kind = Kind::equalizer;
        command.number = *frequency;
        command.gain = *gain;
        return command;
    }
    if (verb == "reopen") {
        if (words.size() > 2)
            return refused("reopen takes at most 1 word(s)");
        command.kind = Kind::reopen;
        if (words.size() == 1)
            return command;
        int64_t pid = 0;
        const std::string_view word = words[1];
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), pid);
        if (error != std::errc() || end != word.data() + word.size() || word.empty())
            return refused("not a process id: " + std::string(word.substr(0, kMaximumNameLength)));
        if (pid < 1 || pid > INT32_MAX)
            return refused("process id out of range: " + std::string(word.substr(0, kMaximumNameLength)));
        command.number = static_cast<double>(pid);
        command.flag = true;
        return command;
    }
    if (verb == "group") {
        if (words.size() < 3 || words.size() > 2 + kMaximumGroupMembers)
            return refused("group takes a name and 1 to " + std::to_string(kMaximumGroupMembers) + " device UIDs");
        if (!isIdentifier(words[1]))
            return refused("not a group name: " + std::string(words[1]));
        command.kind = Kind::group;
        command.subject = std::string(words[1]);
        for (size_t i = 2; i < words.size(); ++i) {
            if (!isIdentifier(words[i]))
                return refused("not a device UID: " + std::string(words[i]));
            command.devices.emplace_back(words[i]);
        }
        return command;
    }
    if (verb == "group-volume") {
        if (auto wrong = expect(4))
            return *wrong;
        if (!isIdentifier(words[1]))
            return refused("not a group name: " + std::string(words[1]));
        if (!isIdentifier(words[2]))
            return refused("not a device UID: " + std::string(words[2]));
        auto volume = numberIn(words[3], 0, 1, "the volume");
        if (!volume)
            return volume.error();
        command.kind = Kind::groupVolume;
        command.subject = std::string(words[1]);
        command.device = std::string(words[2]);
        command.number = *volume;
        return command;
    }
    if (verb == "preferred-order") {
        if (words.size() < 2 || words.size() > 1 + kMaximumOrderedDevices)
            return refused("preferred-order takes 1 to " + std::to_string(kMaximumOrderedDevices) + " device UIDs");
        command.kind = Kind::preferredOrder;
        for (size_t i = 1; i < words.size(); ++i) {
            if (!isIdentifier(words[i]))
                return refused("not a device UID: " + std::string(words[i].substr(0, kMaximumNameLength)));
            command.devices.emplace_back(words[i]);
        }
        return command;
    }
    if (verb == "save-config" || verb == "apply-config") {
        if (auto wrong = expect(2))
            return *wrong;
        if (!isName(words[1]))
            return refused("not a name: " + std::string(words[1]));
        command.kind = verb == "save-config" ? Kind::saveConfig : Kind::applyConfig;
        command.subject = std::string(words[1]);
        return command;
    }
    return refused("unknown command: " + std::string(verb.substr(0, kMaximumNameLength)));
}
