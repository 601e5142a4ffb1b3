// The command lines of a run without a screen: what each line asks for, and the lines refused with their reason.
#include "TNHeadlessCommand.h"
#include "TNHeadlessSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "TNAnswerWord.h"

#include "TNUserNotification.h"
#include "TNUserNotificationCenter.h"
#include "platform/Dispatch/testing/World.h"

namespace {

using Kind = TNHeadlessCommand::Kind;

// Builds the command a line should parse to; whatever a row leaves out stays empty, zero or false.
// The fields are shared between kinds: number is a level, a boost factor, a frequency or a process
// id, and flag is "on" for mute but "an id was given" for reopen. Group, devices and the entity
// fields have no parameter here, so the rows that need them set them afterwards.
TNHeadlessCommand made(Kind kind, std::string subject = {}, double number = 0, double gain = 0, bool flag = false, std::string device = {})
{
    TNHeadlessCommand command;
    command.kind = kind;
    command.subject = std::move(subject);
    command.number = number;
    command.gain = gain;
    command.flag = flag;
    command.device = std::move(device);
    return command;
}

TEST(HeadlessCommand, EachLineAsksForItsChange)
{
    struct Row {
        const char* line;
        TNHeadlessCommand command;
    };
    // Rows worth knowing: "default" as an output leaves the device empty, "2x" becomes the number
    // 2, and the volumes 0 and 4 show that both ends of the range are allowed. A bare reopen
    // differs from one with an id by its flag, not by a special number.
    const Row rows[] = {
        {"sources", made(Kind::sources)},
        {"devices", made(Kind::devices)},
        {"notices", made(Kind::notices)},
        {"store", made(Kind::store)},
        {"quit", made(Kind::quit)},
        {"undo", made(Kind::undo)},
        {"redo", made(Kind::redo)},
        {"volume com.example.player 0.5", made(Kind::volume, "com.example.player", 0.5)},
        {"volume com.example.player 0", made(Kind::volume, "com.example.player", 0)},
        {"volume com.example.player 4", made(Kind::volume, "com.example.player", 4)},
        {"mute com.example.player on", made(Kind::mute, "com.example.player", 0, 0, true)},
        {"mute com.example.player off", made(Kind::mute, "com.example.player", 0, 0, false)},
        {"boost com.example.player 2x", made(Kind::boost, "com.example.player", 2)},
        {"boost com.example.player 1x", made(Kind::boost, "com.example.player", 1)},
        {"output com.example.player Headphones", made(Kind::output, "com.example.player", 0, 0, false, "Headphones")},
        {"output com.example.player default", made(Kind::output, "com.example.player")},
        {"output com.example.player group:Both", [] {
             TNHeadlessCommand command = made(Kind::output, "com.example.player");
             // The word after "group:" goes into the group field and the device stays empty, so a
             // group cannot be mistaken for a device of the same name.
             command.group = "Both";
             return command;
         }()},
        {"group Both Speakers Headphones", [] {
             TNHeadlessCommand command = made(Kind::group, "Both");
             // The first word after the command is the group's name, and all that follow are its
             // devices.
             command.devices = {"Speakers", "Headphones"};
             return command;
         }()},
        {"group-volume Both Speakers 0.5", made(Kind::groupVolume, "Both", 0.5, 0, false, "Speakers")},
        {"preferred-order Headphones Speakers", [] {
             TNHeadlessCommand command = made(Kind::preferredOrder);
             // There is no subject here: every word is a device, kept in the order typed.
             command.devices = {"Headphones", "Speakers"};
             return command;
         }()},
        {"eq com.example.player 1000 -12", made(Kind::equalizer, "com.example.player", 1000, -12)},
        {"level com.example.player", made(Kind::level, "com.example.player")},
        {"save-config Evening", made(Kind::saveConfig, "Evening")},
        {"apply-config Evening(2)", made(Kind::applyConfig, "Evening(2)")},
        {"reopen", made(Kind::reopen)},
        {"help", made(Kind::help)},
        {"reopen 4242", made(Kind::reopen, {}, 4242, 0, true)},
        {"reopen 2147483647", made(Kind::reopen, {}, 2147483647, 0, true)},
        {"shortcut-entities", made(Kind::shortcutEntities)},
        {"shortcuts", made(Kind::shortcuts)},
        {"shortcut-entity preset Late  Night ", [] {
             TNHeadlessCommand command = made(Kind::shortcutEntity);
             command.entityType = "Preset";
             // Everything after the one space behind the type is the saved string, taken as it
             // stands. The double space inside and the space at the end belong to it, so this
             // command is not split into words as the others are.
             command.entityString = "Late  Night ";
             return command;
         }()},
        {R"(shortcut-entity output-group {"a": "b c"})", [] {
             TNHeadlessCommand command = made(Kind::shortcutEntity);
             command.entityType = "Output Group";
             // The space inside the JSON shows the same: split at spaces, the string would arrive
             // broken.
             command.entityString = R"({"a": "b c"})";
             return command;
         }()},
        {"shortcut-entity source SystemOutputUUID", [] {
             TNHeadlessCommand command = made(Kind::shortcutEntity);
             command.entityType = "Source";
             command.entityString = "SystemOutputUUID";
             return command;
         }()},
        {"shortcut-entity effect-parameter ", [] {
             TNHeadlessCommand command = made(Kind::shortcutEntity);
             // The line ends with the space after the type, so the saved string is empty but
             // present, which is accepted. Without that space the line is refused, as
             // "shortcut-entity device" is in the test below.
             command.entityType = "Effect Parameter";
             return command;
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        platform::Result<TNHeadlessCommand> command = TNHeadlessCommand::parse(row.line);
        ASSERT_TRUE(command) << command.error().message;
        // Commands are compared whole, so a value that strays into a field the line does not use
        // is noticed too.
        EXPECT_EQ(command.value(), row.command);
    }
}

TEST(HeadlessCommand, ALineOutsideTheCommandsIsRefusedWithItsReason)
{
    struct Row {
        // A std::string, since two of the lines are built to a length: an identifier of 129
        // characters and a line one longer than the maximum.
        std::string line;
        const char* reason;
    };
    // Words are split at every single space, so a doubled or trailing one makes an empty word:
    // "volume  com.example.player 1" has three words after the command, not two. Usual number
    // readers take nan, inf and the 0.5 of 0.5x, so these need refusing by name; nan in particular
    // compares false with both ends of a range. 2147483648 is one above the largest signed 32-bit
    // number, which the test above accepts.
    const Row rows[] = {
        {"", "an empty line is no command"},
        {"dance com.example.player", "unknown command"},
        {"Quit", "unknown command"},
        {"shortcut-entities device", "shortcut-entities takes 0 word(s)"},
        {"shortcut-entity device", "takes a type and a saved string"},
        {"shortcut-entity Device x", "not an entity type"},
        {"shortcut-entity  device x", "not an entity type"},
        {"shortcut-entity rate 48\t000", "no control characters"},
        {"quit now", "quit takes 0 word(s)"},
        {"notices all", "notices takes 0 word(s)"},
        {"undo com.example.player", "undo takes 0 word(s)"},
        {"volume com.example.player", "volume takes 2 word(s)"},
        {"volume  com.example.player 1", "volume takes 2 word(s)"},
        {"volume com.example.player 1 ", "volume takes 2 word(s)"},
        {"volume com.example.player 4.01", "the volume 4.01 is out of range (0 to 4)"},
        {"volume com.example.player -0.1", "out of range"},
        {"volume com.example.player nan", "not a number"},
        {"volume com.example.player inf", "not a number"},
        {"volume com.example.player 0.5x", "not a number"},
        {"volume com.example/../player 1", "not a bundle identifier"},
        {"volume com.example;player 1", "not a bundle identifier"},
        {"volume " + std::string(129, 'a') + " 1", "not a bundle identifier"},
        {"mute com.example.player yes", "on or off"},
        {"boost com.example.player 5x", "1x, 2x, 3x or 4x"},
        {"boost com.example.player 2", "1x, 2x, 3x or 4x"},
        {"output com.example.player Head$phones", "not a device UID"},
        {"output com.example.player group:", "not a group name"},
        {"output com.example.player group:Bo/th", "not a group name"},
        {"group Both", "1 to 8 device UIDs"},
        {"group Both a b c d e f g h i", "1 to 8 device UIDs"},
        {"group Bo$th Speakers", "not a group name"},
        {"group Both Spea/kers", "not a device UID"},
        {"preferred-order", "1 to 8 device UIDs"},
        {"preferred-order a b c d e f g h i", "1 to 8 device UIDs"},
        {"preferred-order Speakers Head/phones", "not a device UID"},
        {"group-volume Both Speakers", "group-volume takes 3 word(s)"},
        {"group-volume Both Speakers 1.5", "out of range"},
        {"group-volume Both Spea/kers 1", "not a device UID"},
        {"eq com.example.player 10 0", "out of range"},
        {"eq com.example.player 1000 -25", "out of range"},
        {"save-config Even\tning", "not a name"},
        {"reopen 0", "out of range"},
        {"reopen 2147483648", "out of range"},
        {"reopen -1", "out of range"},
        {"reopen 12x", "not a process id"},
        {"reopen 1.5", "not a process id"},
        {"reopen ", "not a process id"},
        {"reopen 1 2", "at most 1 word"},
        {std::string(TNHeadlessCommand::kMaximumLineLength + 1, 'q'), "line too long"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        platform::Result<TNHeadlessCommand> command = TNHeadlessCommand::parse(row.line);
        // Stops at a line that was accepted, because there is no error to read from it.
        ASSERT_FALSE(command);
        // The reason is only a part of the message, so a row may name just the words that tell its
        // refusal from the others.
        EXPECT_NE(command.error().message.find(row.reason), std::string::npos) << command.error().message;
    }
}

TEST(HeadlessCommand, MinusZeroIsTheNumberZero)
{
    platform::Result<TNHeadlessCommand> command = TNHeadlessCommand::parse("volume com.example.player -0");
    ASSERT_TRUE(command) << command.error().message;
    // Looks at the sign bit, because -0.0 == 0.0 is true and an ordinary comparison would pass
    // either way. A kept sign would show in the answer, as -0.000000.
    EXPECT_FALSE(std::signbit(command->number));
}

// The table help prints names every command parse takes, and parse takes every command of the table.
TEST(HeadlessCommand, HelpsTableAndTheCommandsAreTheSame)
{
    std::set<std::string> listed;
    for (const TNHeadlessCommand::Usage& usage : TNHeadlessCommand::usages()) {
        // The command is the text up to the first space. For an entry without arguments find gives
        // npos, and substr then takes the whole text.
        const std::string verb = std::string(usage.words).substr(0, std::string(usage.words).find(' '));
        listed.insert(verb);
        platform::Result<TNHeadlessCommand> command = TNHeadlessCommand::parse(verb);
        if (!command) {
            // Many commands are rightly refused when given without their arguments, so a refusal
            // is fine here as long as it is not for an unknown command.
            EXPECT_EQ(command.error().message.find("unknown command"), std::string::npos) << verb;
        }
        // Each entry stands on a line indented by two spaces, and the line after it is indented by
        // six.
        EXPECT_NE(TNHeadlessCommand::helpText().find("  " + std::string(usage.words) + "\n      "), std::string::npos) << verb;
    }
    // Each kind once: a command added to parse and not to the table shows here.
    EXPECT_EQ(listed.size(), size_t(TNHeadlessCommand::Kind::quit) + 1);
    // It fits a terminal.
    const std::string help = TNHeadlessCommand::helpText();
    // The view points into help, which therefore has to be a named string that lives as long as
    // the loop.
    std::string_view text = help;
    // Each round measures the text up to the next line end and then drops it together with that
    // line end, so the limit is 100 bytes a line without counting it.
    for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
        EXPECT_LE(end, 100U) << text.substr(0, end);
}

// A name is one word of its answer line whatever it holds, and reaches the terminal as text.
TEST(HeadlessCommand, ANameIsOneWordOfItsAnswer)
{
    struct Row {
        std::string name;
        std::string word;
    };
    // Plain names stay bare, colons and hyphens included; an empty name or one with a space, a
    // quote or a control character is put in quotes. Valid UTF-8 such as curly quotes or an emoji
    // is kept, but the control character U+009B is escaped byte by byte although it is well
    // encoded. The row starting with \xff holds bytes that are no valid UTF-8: a lead byte without
    // its follower, a surrogate and an overlong form; the parenthesis among them survives. The
    // literal before "1m" is split because a hex escape would swallow the 1.
    const Row rows[] = {
        {"com.example.player", "com.example.player"},
        {"6C-4A-85-12-34-56:output", "6C-4A-85-12-34-56:output"},
        {"", "\"\""},
        {"Duo Interface:1,2", "\"Duo Interface:1,2\""},
        {"two\nlines", "\"two\\nlines\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\x1b[2J\x07\x7f\r\t", "\"\\x1b[2J\\x07\\x7f\\r\\t\""},
        {"\xc2\x9b" "1m", "\"\\xc2\\x9b1m\""},
        {"\xff\xc3(\xed\xa0\x80\xe0\x80\xaf", "\"\\xff\\xc3(\\xed\\xa0\\x80\\xe0\\x80\\xaf\""},
        {"Alex\u2019s \u201CHeadphones\u201D \U0001F3A7", "\"Alex\u2019s \u201CHeadphones\u201D \U0001F3A7\""},
        {std::string(10 * 1024, 'x'), std::string(10 * 1024, 'x')},
    };
    for (const Row& row : rows) {
        // Cut to 40 characters, or the trace of the last row would print ten kilobytes.
        SCOPED_TRACE(row.name.substr(0, 40));
        EXPECT_EQ(TNAnswerWord(row.name), row.word);
    }
    // A reason, free text after "error", keeps its quotes and loses only what prints nothing.
    EXPECT_EQ(TNEscapedText("cannot write \"Models.v2.plist\":\nno\x1b[2J room"), "cannot write \"Models.v2.plist\":\\nno\\x1b[2J room");
}

TEST(HeadlessCommand, NoticesAreTheShownOnesNewestFirstOneLineEach)
{
    platform::testing::World world;
    const auto& center = TNUserNotificationCenter::shared();
    // The center is shared by the whole test program, so notices left by an earlier test have to
    // go first, and the queued work of dismissing them has to run, before the list can be expected
    // empty.
    center->dismissAll();
    world.runUntilIdle();
    TNHeadlessSession session;
    const TNHeadlessCommand notices = made(Kind::notices);
    // With nothing shown there are no notice lines, only the closing ok.
    EXPECT_EQ(session.perform(notices), "ok");

    TNUserNotification::create(TNNotificationID::sampleRateChanged, "Sample Rate Changed", "",
        "The sample rate of \u201CSpeakers\u201D was changed to 44100 Hz.", 5)->post();
    // The line end in this text is the point: printed raw it would split the notice over two
    // answer lines.
    TNUserNotification::create(TNNotificationID::maxVolumeLimit, "Maximum Volume Enforced", "", "Two\nlines", 5)->post();
    // The volume notice was posted second and comes first. Its line end appears as a backslash and
    // n, while the curly quotes of the other text stay as they are.
    EXPECT_EQ(session.perform(notices),
        "notice com.velmora.tonara.notification.MaxVolumeLimit \"Maximum Volume Enforced\" \"Two\\nlines\"\n"
        "notice com.velmora.tonara.notification.SampleRateChanged \"Sample Rate Changed\" "
        "\"The sample rate of \u201CSpeakers\u201D was changed to 44100 Hz.\"\n"
        "ok");
    // Leaves the shared center empty for the tests that follow, and lets the work this queues run
    // while the world still exists.
    center->dismissAll();
    world.runUntilIdle();
}

TEST(HeadlessCommand, TheEqualiserBandsLieAnOctaveApartFrom31Hz)
{
    struct Row {
        double frequency;
        int band;
    };
    // Band n lies at 31.25 Hz times 2 to the power n: 1000 / 31.25 = 32 gives band 5, and 16000 /
    // 31.25 = 512 gives band 9, the last. 32000 would be band 10 and has none. Frequencies beside
    // a band, such as 1001 or 30, are not moved to the nearest one but give -1.
    for (const Row& row : {Row {31.25, 0}, Row {62.5, 1}, Row {1000, 5}, Row {16000, 9}, Row {32000, -1}, Row {1001, -1}, Row {30, -1}}) {
        SCOPED_TRACE(row.frequency);
        EXPECT_EQ(TNEqualizerBandAt(row.frequency), row.band);
    }
}

} // namespace

// The entity answers wait for their queries' tasks while the main queue is served, and give one JSON line each.
TEST(HeadlessCommand, ASavedShortcutStringIsAnsweredWithTheEntityItNames)
{
    platform::testing::World world;
    TNHeadlessSession session;
    TNHeadlessCommand rate = made(Kind::shortcutEntity);
    // The type is the name parse puts into the command, "Rate", and not the lower-case word typed
    // on the line.
    rate.entityType = "Rate";
    rate.entityString = "44100";
    // The raw literal and "\nok" are joined into one string, because a line end inside a raw
    // literal could not be written as an escape.
    EXPECT_EQ(session.perform(rate), R"({"type":"Rate","id":"44100","title":"44100 Hz","properties":{}})" "\nok");

    TNHeadlessCommand parameter = made(Kind::shortcutEntity);
    parameter.entityType = "Effect Parameter";
    parameter.entityString = "not JSON";
    // A string that names nothing gives a single error line, without a closing ok.
    EXPECT_EQ(session.perform(parameter), "error the string names no Effect Parameter that exists now");

    // Asks for the types without a saved string; each must appear with its list of suggestions,
    // whatever that holds, since the fragment stops at the opening bracket.
    const std::string listed = session.perform(made(Kind::shortcutEntities));
    for (const char* type : {"Source", "Effect", "Device", "Preset", "Output Group", "Rate", "Effect Parameter"}) {
        SCOPED_TRACE(type);
        EXPECT_NE(listed.find(std::string(R"({"type":")") + type + R"(","suggested":[)"), std::string::npos);
    }
    EXPECT_TRUE(listed.ends_with("\nok"));
    // Lets work still queued finish while the session and the world are alive.
    world.runUntilIdle();
}
