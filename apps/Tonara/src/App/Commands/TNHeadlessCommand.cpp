/*
 * Turns one line of text into a checked command or a refusal with a reason; nothing is carried out
 * here. The line is split at spaces, its first word picks a branch, and that branch checks the
 * number of words before it reads any of them by index. Each branch then checks its words and
 * fills in just the fields its kind uses, leaving the others at their defaults. The help table is
 * separate data that the parser never reads, so a verb, range or word count changed in one has to
 * be changed in the other by hand.
 */
#include "TNHeadlessCommand.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <optional>
#include <vector>

#include "TNAnswerWord.h"

namespace {

// Every refusal carries the same domain and code, so only the message tells one from another.
platform::Error refused(std::string message)
{
    return platform::Error {"TNHeadlessCommand", 1, std::move(message)};
}

// Each single space separates, so neighbouring, leading and trailing spaces yield empty words:
// "mute  on" gives "mute", "" and "on". Those empty words count, which is how "help " comes to be
// refused for an extra word. The result has at least one word, even for an empty line. The words
// are views into the line and must not outlive it.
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
        // The colon is allowed, so "group:desk" is itself a valid identifier. The output command
        // therefore has to look for the group prefix before it tests for a device UID.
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
        // Bytes from 0x80 up fail whichever way char is signed: as negative values they fall below
        // 0x21, as positive ones they exceed 0x7e.
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

// A refused word as the refusal shows it: at most a name's length, one word whatever it holds.
std::string shown(std::string_view word)
{
    // The cut comes before the escaping, so the result can be longer than the limit: a control
    // byte such as 0x01 grows to four characters. A UTF-8 sequence split by the cut is not lost
    // either; its leftover bytes are written as escapes.
    return TNAnswerWord(word.substr(0, TNHeadlessCommand::kMaximumNameLength));
}

// Keeps six significant digits and drops trailing zeros, so the limits in a refusal read as 20000
// or -24 and not as 20000.000000.
std::string figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Both limits are included in the range, and `what` opens the refusal, as in "the volume 5 is out
// of range (0 to 4)".
platform::Result<double> numberIn(std::string_view word, double lowest, double highest, const char* what)
{
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be consumed: "1.5x" stops at the x and is refused. from_chars also
    // accepts "inf" and "nan", hence the finiteness test; a NaN would otherwise pass the range
    // check below, since both of its comparisons are false. A leading plus sign is refused, and so
    // is a value too large for a double, such as 1e999.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return refused(std::string(what) + " is not a number: " + shown(word));
    if (value < lowest || value > highest)
        return refused(std::string(what) + " " + shown(word) + " is out of range (" + figure(lowest) + " to " + figure(highest) + ")");
    // "-0" is the number 0, and is answered as 0.
    return value == 0 ? 0.0 : value;
}

// The entity types of Shortcuts by the word a command names them with.
std::optional<std::string> shortcutEntityType(std::string_view word)
{
    // Matching is exact and case-sensitive: "output-group" gives "Output Group", while
    // "Output-Group" gives nothing. The same words are spelled out in the parser's refusal and in
    // the help table, so a new type needs adding in all three places.
    static constexpr std::pair<std::string_view, const char*> kTypes[] = {{"source", "Source"}, {"effect", "Effect"},
        {"device", "Device"}, {"preset", "Preset"},
        {"output-group", "Output Group"}, {"rate", "Rate"}, {"effect-parameter", "Effect Parameter"}};
    for (const auto& [name, type] : kTypes) {
        if (word == name)
            return std::string(type);
    }
    return std::nullopt;
}

} // namespace

platform::Result<TNHeadlessCommand> TNHeadlessCommand::parse(std::string_view line)
{
    // Checked before the split, which bounds the work: a line of 512 bytes can hold at most 513
    // words. The limit counts bytes, not characters.
    if (line.size() > kMaximumLineLength)
        return refused("line too long");
    if (line.empty())
        return refused("an empty line is no command; help lists the commands");
    const std::vector<std::string_view> words = wordsOf(line);
    const std::string_view verb = words.front();
    // The count includes the verb, while the message leaves it out: expect(3) on a line of two
    // words says "takes 2 word(s)". An empty optional means the count is right.
    auto expect = [&](size_t count) -> std::optional<platform::Error> {
        if (words.size() != count)
            return refused(std::string(verb) + " takes " + std::to_string(count - 1) + " word(s)");
        return std::nullopt;
    };
    TNHeadlessCommand command;
    // Reads words[1], so it may run only after the count has been checked. On success it also
    // stores the identifier as the command's subject.
    auto application = [&]() -> std::optional<platform::Error> {
        if (!isIdentifier(words[1]))
            return refused("not a bundle identifier: " + shown(words[1]));
        command.subject = std::string(words[1]);
        return std::nullopt;
    };

    if (verb == "sources" || verb == "devices" || verb == "notices" || verb == "store" || verb == "help" || verb == "quit") {
        if (auto wrong = expect(1))
            return *wrong;
        // The last arm catches whatever the earlier ones did not, so a verb added to the condition
        // above but not to this chain would be parsed as quit.
        command.kind = verb == "sources" ? Kind::sources
            : verb == "devices"          ? Kind::devices
            : verb == "notices"          ? Kind::notices
            : verb == "store"            ? Kind::store
            : verb == "help"             ? Kind::help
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
        // The || stops at a wrong count, so application() never indexes a word that is not there.
        // The other commands on a source use the same form.
        if (auto wrong = expect(2); wrong || (wrong = application()))
            return *wrong;
        command.kind = Kind::level;
        return command;
    }
    if (verb == "volume") {
        if (auto wrong = expect(3); wrong || (wrong = application()))
            return *wrong;
        // The source's boost is not known here, so a volume of 3 parses whatever the boost is.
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
        // The length is tested first so that both characters exist when they are read. "3x" passes
        // and becomes '3' - '0' = 3, while "10x" fails on its length.
        if (level.size() != 2 || level[1] != 'x' || level[0] < '1' || level[0] > '4')
            return refused("boost takes 1x, 2x, 3x or 4x");
        command.kind = Kind::boost;
        command.number = level[0] - '0';
        return command;
    }
    if (verb == "output") {
        if (auto wrong = expect(3); wrong || (wrong = application()))
            return *wrong;
        // The prefix is tested before the UID because a prefixed word would also pass as one.
        // "group:desk" stores "desk" in the group, and "group:" alone leaves an empty name, which
        // is refused. The word "default" passes through with both device and group empty, which is
        // what stands for the default device, so neither form can name a device UID.
        if (words[2].starts_with(kGroupPrefix)) {
            const std::string_view name = words[2].substr(std::string_view(kGroupPrefix).size());
            if (!isIdentifier(name))
                return refused("not a group name: " + shown(name));
            command.group = std::string(name);
        } else if (words[2] != "default") {
            if (!isIdentifier(words[2]))
                return refused("not a device UID: " + shown(words[2]));
            command.device = std::string(words[2]);
        }
        command.kind = Kind::output;
        return command;
    }
    if (verb == "eq") {
        if (auto wrong = expect(4); wrong || (wrong = application()))
            return *wrong;
        // Any frequency from 20 to 20000 Hz is accepted, with no comparison against the
        // equaliser's own bands at this point.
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
        // The process id is optional, so two word counts are valid and expect(), which knows only
        // one, does not fit. The flag tells the forms apart: it stays false when no id is given.
        if (words.size() > 2)
            return refused("reopen takes at most 1 word(s)");
        command.kind = Kind::reopen;
        if (words.size() == 1)
            return command;
        // Read into 64 bits so that 2147483648 still parses and gets the out-of-range message
        // below. A number too large even for 64 bits, or one like "12.5" that is not consumed to
        // its end, is reported as no process id.
        int64_t pid = 0;
        const std::string_view word = words[1];
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), pid);
        if (error != std::errc() || end != word.data() + word.size() || word.empty())
            return refused("not a process id: " + shown(word));
        if (pid < 1 || pid > INT32_MAX)
            return refused("the process id " + shown(word) + " is out of range (1 to 2147483647)");
        // A double holds every integer of this range exactly, so the id survives the conversion.
        command.number = static_cast<double>(pid);
        command.flag = true;
        return command;
    }
    if (verb == "group") {
        // The verb and the name take two words, so the line has 3 to 10 of them for 1 to 8
        // members. Members are kept in the order given, and a repeated UID is not filtered out
        // here.
        if (words.size() < 3 || words.size() > 2 + kMaximumGroupMembers)
            return refused("group takes a name and 1 to " + std::to_string(kMaximumGroupMembers) + " device UIDs");
        if (!isIdentifier(words[1]))
            return refused("not a group name: " + shown(words[1]));
        command.kind = Kind::group;
        command.subject = std::string(words[1]);
        for (size_t i = 2; i < words.size(); ++i) {
            if (!isIdentifier(words[i]))
                return refused("not a device UID: " + shown(words[i]));
            command.devices.emplace_back(words[i]);
        }
        return command;
    }
    if (verb == "group-volume") {
        if (auto wrong = expect(4))
            return *wrong;
        if (!isIdentifier(words[1]))
            return refused("not a group name: " + shown(words[1]));
        if (!isIdentifier(words[2]))
            return refused("not a device UID: " + shown(words[2]));
        // A member's volume ends at 1, unlike a source's, which goes up to 4.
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
        // Only the verb precedes the devices, so 2 to 9 words are valid. Their order on the line
        // is kept, because it is the order of preference.
        if (words.size() < 2 || words.size() > 1 + kMaximumOrderedDevices)
            return refused("preferred-order takes 1 to " + std::to_string(kMaximumOrderedDevices) + " device UIDs");
        command.kind = Kind::preferredOrder;
        for (size_t i = 1; i < words.size(); ++i) {
            if (!isIdentifier(words[i]))
                return refused("not a device UID: " + shown(words[i]));
            command.devices.emplace_back(words[i]);
        }
        return command;
    }
    if (verb == "save-config" || verb == "apply-config") {
        if (auto wrong = expect(2))
            return *wrong;
        // Names allow any printable ASCII but the space, so for these two kinds the subject can
        // hold characters, such as a slash or a quote, that an identifier never has.
        if (!isName(words[1]))
            return refused("not a name: " + shown(words[1]));
        command.kind = verb == "save-config" ? Kind::saveConfig : Kind::applyConfig;
        command.subject = std::string(words[1]);
        return command;
    }
    if (verb == "shortcut-entities" || verb == "shortcuts") {
        if (auto wrong = expect(1))
            return *wrong;
        command.kind = verb == "shortcuts" ? Kind::shortcuts : Kind::shortcutEntities;
        return command;
    }
    if (verb == "shortcut-entity") {
        // There is no upper limit because the saved string may itself contain spaces. Three words
        // guarantee two separators, so the start of the string lies within the line: after
        // "shortcut-entity device " it is 15 + 1 + 6 + 1 = 23. If the line ends there, the saved
        // string is empty and is accepted.
        if (words.size() < 3)
            return refused("shortcut-entity takes a type and a saved string");
        const std::optional<std::string> type = shortcutEntityType(words[1]);
        if (!type)
            return refused("not an entity type: " + shown(words[1]) + " (source, effect, device, preset, output-group, rate or effect-parameter)");
        // The saved string is the rest of the line, spaces and all; it only ever goes into JSON text.
        const std::string_view text = line.substr(verb.size() + 1 + words[1].size() + 1);
        for (const char c : text) {
            // Without the cast, bytes of non-ASCII text would be negative where char is signed and
            // would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return refused("a saved string holds no control characters");
        }
        command.kind = Kind::shortcutEntity;
        command.entityType = *type;
        command.entityString = std::string(text);
        return command;
    }
    // Every branch above returns, so this is reached only when no verb matched. Verbs are
    // case-sensitive, and a leading space makes the verb empty, so "Help" and " help" both end
    // here.
    return refused("unknown command " + shown(verb) + "; help lists the commands");
}

// Built on the first call and kept, so the reference stays valid. The limits in these texts are
// written out and do not follow the constants: raising kMaximumGroupMembers changes the refusal
// but not the "1 to 8" here.
const std::vector<TNHeadlessCommand::Usage>& TNHeadlessCommand::usages()
{
    static const std::vector<Usage> table = {
        {"sources", "the application sources the popover shows and those whose processes run or played a moment ago, one line each: "
                    "source <bundle id> volume <v> mute on|off output <device uid>|default"},
        {"devices", "the output devices the applications' menus offer, one line each: device <uid> \"<name>\", and placeholder after a "
                    "Bluetooth device that is off"},
        {"notices", "the notices shown now, newest first, one line each: notice <id> \"<title>\" \"<message>\""},
        {"volume <bundle id> <0..4>", "the source's volume, 1 its own level; above 1 only within its boost"},
        {"mute <bundle id> on|off", "the source muted or heard"},
        {"boost <bundle id> 1x|2x|3x|4x", "the source's volume boost, which raises its highest volume (1x takes it away): ok <highest volume>"},
        {"output <bundle id> <device uid>|default|group:<group name>", "the device or output group the source plays on"},
        {"eq <bundle id> <band Hz> <gain dB>", "a band (31.25 Hz and each octave above, to 16 kHz) of the source's 10-band equaliser, "
                                               "-24 to 24 dB, added when missing"},
        {"level <bundle id>", "the source's level meter: the peak of all it plays, in dB (-100.0 for nothing), or settling until it has "
                              "shown a sound or three seconds of silence"},
        {"group <group name> <device uid>...", "the output group of that name (made when there is none) with these members, 1 to 8: ok "
                                               "<the group's device uid>"},
        {"group-volume <group name> <device uid> <0..1>", "a member's volume in the group"},
        {"preferred-order <device uid>...", "the preferred order of the system output, 1 to 8 output devices, the first the most "
                                            "preferred, saved with output ordering switched on"},
        {"save-config <name>", "a Vedid Uvazod (a saved arrangement: every source's volume, mute, output and effects) of the "
                               "arrangement, kept in the presets file: ok <its uid>"},
        {"apply-config <name>", "the Vedid Uvazod of that name applied"},
        {"store", "the arrangement written to the models file now (it is also written 2 s after each change and at the end)"},
        {"reopen [<pid>]", "the application opened again, as by the process <pid> (1 to 2147483647) or by nobody: ok shown when the "
                           "main popover shows, else ok ignored"},
        {"undo", "the last model edit undone, after the edits of the last 200 ms are steps: ok <step name>, or refused when there is none"},
        {"redo", "the last undone edit made again, the same way"},
        {"shortcut-entities", "what Shortcuts is offered of each entity type, one JSON line each: {\"type\", \"suggested\": [entities]}"},
        {"shortcut-entity source|effect|device|preset|output-group|rate|effect-parameter <saved string>", "the entity a string a shortcut saved "
                                                                                               "(JSON or an older plain form; the rest of the line) names, as one JSON line, or refused when none"},
        {"shortcuts", "the application's ready-made shortcut (its phrases, short title and image), the sources and the effects an "
                      "action offers in their sections, and every device's own hot keys with what each is for, one JSON line each"},
        {"help", "this list"},
        {"quit", "the application quits, writing the arrangement (so does the end of the input)"},
    };
    return table;
}

// Puts each command's words on a line of their own, indented by two and never wrapped, with the
// meaning below it, indented by six.
std::string TNHeadlessCommand::helpText()
{
    // The meanings wrapped at spaces to fit a terminal of 100 columns.
    constexpr size_t kWidth = 100;
    constexpr std::string_view kIndent = "      ";
    std::string text;
    for (const Usage& usage : usages()) {
        text += std::string("  ") + usage.words + "\n";
        std::string_view rest = usage.meaning;
        while (rest.size() > kWidth - kIndent.size()) {
            // With a width of 100 and an indent of 6, the search starts at index 94, so the text
            // before the space found is at most 94 characters and the line at most 100. A stretch
            // with no space to break at ends the loop and is printed whole, beyond the width.
            const size_t space = rest.rfind(' ', kWidth - kIndent.size());
            if (space == std::string_view::npos)
                break;
            text += std::string(kIndent) + std::string(rest.substr(0, space)) + "\n";
            // Drops the space along with the printed text, so the next line does not start with it
            // and each pass shortens the rest.
            rest.remove_prefix(space + 1);
        }
        // Writes the tail left by the loop, which for a meaning that fits on one line is all of
        // it.
        text += std::string(kIndent) + std::string(rest) + "\n";
    }
    return text;
}
