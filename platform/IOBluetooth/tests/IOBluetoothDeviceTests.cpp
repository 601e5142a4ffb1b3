// The paired devices of the simulated world file: every field, any process, and a world that cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/IOBluetooth/IOBluetoothDevice.h"

namespace fs = std::filesystem;
using platform::iobluetooth::IOBluetoothDevice;

namespace {

// The first device sets every field, and the second leaves out "connected", "appleDevice" and
// three battery levels to show that these read as false and 0. Its productID, 4294967295, is the
// largest 32-bit unsigned value, so a signed or narrower field on the way would show as another
// number.
constexpr const char* kWorld = R"({
  "devices": [{"uid": "6C-4A-85-12-34-56:output", "name": "Buds", "transport": "blue", "output": {"streams": [{"channels": 2}]}}],
  "bluetooth": [
    {"address": "6C-4A-85-12-34-56", "name": "Buds", "connected": true,
     "battery": {"single": 0, "combined": 60, "left": 80, "right": 35}, "productID": 8228, "appleDevice": true,
     "roles": ["a2dpSink", "a2dpSource", "handsFreeGateway"]},
    {"address": "00-11-22-33-44-55", "name": "Speaker", "battery": {"single": 90}, "productID": 4294967295, "roles": ["audioSink"]}
  ]
})";

// Each name carries its own leading space, so summary() can append the result directly and a
// device without roles adds nothing. The order is the one tested here, not the order of "roles" in
// the world file.
std::string roles(const IOBluetoothDevice& device)
{
    std::string text;
    // The pair deduction decays every literal to a pointer, which gives the list one element type
    // although the names differ in length.
    for (auto [has, name] : {std::pair{device.isA2DPSink(), " a2dpSink"}, std::pair{device.isA2DPSource(), " a2dpSource"},
             std::pair{device.isAudioSink(), " audioSink"}, std::pair{device.isHandsFreeAudioGateway(), " gateway"}}) {
        if (has)
            text += name;
    }
    return text;
}

// What one look-up gives, as one line, so another process can hand it back through a pipe.
std::string summary(const std::string& address)
{
    auto device = IOBluetoothDevice::deviceWithAddressString(address);
    if (!device)
        return "none";
    // Flags print as 1 or 0, and an empty name leaves two spaces in a row. The battery levels
    // stand as single/combined/left/right, so the speaker gives "0 90/0/0/0 4294967295 0
    // audioSink" after its name.
    return device->addressString() + " " + device->name() + " " + std::to_string(device->isConnected()) + " "
        + std::to_string(device->batteryPercentSingle()) + "/" + std::to_string(device->batteryPercentCombined()) + "/"
        + std::to_string(device->batteryPercentLeft()) + "/" + std::to_string(device->batteryPercentRight()) + " "
        + std::to_string(device->productID()) + " " + std::to_string(device->isAppleDevice()) + roles(*device);
}

// Gives each test a world file in a folder of its own. The chosen world is state of the whole
// process, so TearDown must undo it for the tests that follow.
class PairedDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the unique name over the X's, so it needs this writable string rather
        // than a literal.
        std::string pattern = (fs::temp_directory_path() / "bluetooth-world.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        world = folder / "world.json";
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before anything reads it.
        std::ofstream(world) << kWorld;
        ::setenv("TONARA_AUDIO_WORLD", world.c_str(), 1);
        // Must come after the variable is set, so that the next query goes to this file and not to
        // a world used earlier.
        IOBluetoothDevice::useWorld();
    }
    void TearDown() override
    {
        ::unsetenv("TONARA_AUDIO_WORLD");
        // With the variable gone, this drops the test's devices, or the table it set, before its
        // folder is removed.
        IOBluetoothDevice::useWorld();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    fs::path world;
};

} // namespace

TEST_F(PairedDevicesTest, AreTheWorldFilesInEveryProcess)
{
    // The second row shows that look-up ignores case while the device still reports its address in
    // capitals. The fourth differs from a paired address in the last digit only.
    const struct {
        const char* address;
        const char* expected;
    } rows[] = {
        {"6C-4A-85-12-34-56", "6C-4A-85-12-34-56 Buds 1 0/60/80/35 8228 1 a2dpSink a2dpSource gateway"},
        {"6c-4a-85-12-34-56", "6C-4A-85-12-34-56 Buds 1 0/60/80/35 8228 1 a2dpSink a2dpSource gateway"},
        {"00-11-22-33-44-55", "00-11-22-33-44-55 Speaker 0 90/0/0/0 4294967295 0 audioSink"},
        {"00-11-22-33-44-56", "none"},
        {"", "none"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(summary(row.address), row.expected);

        // Another process reads the same file and sees the same device.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must end in _exit(): returning would run the remaining tests a second time,
        // and a normal exit would flush output buffers copied from the parent.
        if (child == 0) {
            ::close(pipeEnds[0]);
            // fork() copied whatever the parent had already read, so the child drops that and has
            // to read the file itself.
            IOBluetoothDevice::useWorld();
            const std::string line = summary(row.address);
            const bool written = ::write(pipeEnds[1], line.data(), line.size()) == ssize_t(line.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        std::string answer;
        char buffer[256];
        // read() gives 0 only when every write end is closed, which is why the parent closes its
        // own copy first; otherwise this loop would wait for ever.
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, size_t(got));
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child exits with 0 only if the whole line went into the pipe, so a short write is
        // told apart from a wrong answer.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(answer, row.expected);
    }
    // Only the two "bluetooth" entries count; the entry under "devices" is not a paired device.
    EXPECT_EQ(IOBluetoothDevice::pairedDevices().size(), 2u);
}

TEST_F(PairedDevicesTest, ATableOfTheirOwnStandsInUntilTheWorldIsUsedAgain)
{
    IOBluetoothDevice::setPairedDevices({{{"AA-BB-CC-DD-EE-FF", "Table", true, 10, 0, 0, 0, 1, false}}});
    EXPECT_EQ(summary("aa-bb-cc-dd-ee-ff"), "AA-BB-CC-DD-EE-FF Table 1 10/0/0/0 1 0");
    // A table replaces the world's devices rather than adding to them.
    EXPECT_EQ(summary("6C-4A-85-12-34-56"), "none");

    // The world is read afresh: a change to the file shows after useWorld().
    std::ofstream(world) << R"({"bluetooth": [{"address": "6C-4A-85-12-34-56", "battery": {"left": 5}}]})";
    IOBluetoothDevice::useWorld();
    // Only "left" was given, so 5 stands in the third battery place, and the missing name leaves
    // the double space.
    EXPECT_EQ(summary("6C-4A-85-12-34-56"), "6C-4A-85-12-34-56  0 0/0/5/0 0 0");
    EXPECT_EQ(summary("AA-BB-CC-DD-EE-FF"), "none");
}

TEST_F(PairedDevicesTest, AWorldThatCannotBeReadPairsNothingAndSaysWhy)
{
    const struct {
        const char* name;
        const char* text;  // Null: no file at all.
        const char* said;
    } rows[] = {
        {"no world file", nullptr, "cannot read the world file"},
        {"a misspelt key", R"({"bluetooth": [{"address": "a", "conected": true}]})", "unknown key \"conected\""},
        {"not JSON", "{", "not valid JSON"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the file of SetUp() or of the previous row, so that the null row really has
        // none.
        fs::remove(world);
        if (row.text)
            std::ofstream(world) << row.text;
        // The capture starts only after this call and still has to hold the message, so the file
        // is read at the first query and not here.
        IOBluetoothDevice::useWorld();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(IOBluetoothDevice::pairedDevices().empty());
        // "a" is the address in the misspelt row: one unknown key refuses the whole file, not just
        // that key.
        EXPECT_EQ(IOBluetoothDevice::deviceWithAddressString("a"), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        EXPECT_NE(said.find(world.string()), std::string::npos) << said;
        // The first newline must be the last character, so two queries give one line. Empty text
        // would pass as well, since 0 - 1 wraps round to npos, but the searches above already need
        // text.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once";
    }
}

TEST(ShippedWorld, PairsTheHeadphonesItsAudioDevicesBelongTo)
{
    ::unsetenv("TONARA_AUDIO_WORLD");
    // No fixture here: with the variable unset, the devices come from the default world.
    IOBluetoothDevice::useWorld();
    auto headphones = IOBluetoothDevice::deviceWithAddressString("6C-4A-85-12-34-56");
    ASSERT_NE(headphones, nullptr);
    EXPECT_TRUE(headphones->isConnected());
    EXPECT_EQ(headphones->productID(), 0x2024u);
    IOBluetoothDevice::useWorld();
}

TEST(HostController, IsThereAndOnUntilATestSaysOtherwise)
{
    using platform::iobluetooth::IOBluetoothHostController;
    ASSERT_NE(IOBluetoothHostController::defaultController(), nullptr);
    EXPECT_EQ(IOBluetoothHostController::defaultController()->powerState(), IOBluetoothHostController::PowerState::on);
    IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {IOBluetoothHostController::PowerState::off});
    EXPECT_EQ(IOBluetoothHostController::defaultController()->powerState(), IOBluetoothHostController::PowerState::off);
    IOBluetoothHostController::setDefaultController(std::nullopt);
    EXPECT_EQ(IOBluetoothHostController::defaultController(), nullptr);
    // The controller is shared by the whole process, so a default record is put back; otherwise
    // later tests would find none.
    IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {});
}

TEST_F(PairedDevicesTest, ATableMayGiveTheirProfilesAndLeaveTheProductQueryUnanswered)
{
    IOBluetoothDevice::Record record;
    record.address = "AA-BB-CC-DD-EE-FF";
    record.productID = 0x2014;
    record.a2dpSource = true;
    record.audioSink = true;
    IOBluetoothDevice::setPairedDevices({record});
    // 0x2014 is 8212 in decimal, and the record has no name, hence the two spaces.
    EXPECT_EQ(summary("AA-BB-CC-DD-EE-FF"), "AA-BB-CC-DD-EE-FF  0 0/0/0/0 8212 0 a2dpSource audioSink");
    EXPECT_EQ(IOBluetoothDevice::deviceWithAddressString("AA-BB-CC-DD-EE-FF")->productIDIfAnswered(), 0x2014u);
    record.answersProductID = false;
    record.handsFreeAudioGateway = true;
    IOBluetoothDevice::setPairedDevices({record});
    // No answer is nullopt, which a caller can tell from an answered 0. The changed record counts
    // only once it is set again.
    EXPECT_EQ(IOBluetoothDevice::deviceWithAddressString("AA-BB-CC-DD-EE-FF")->productIDIfAnswered(), std::nullopt);
    EXPECT_TRUE(IOBluetoothDevice::deviceWithAddressString("AA-BB-CC-DD-EE-FF")->isHandsFreeAudioGateway());
    EXPECT_EQ(summary("6C-4A-85-12-34-56"), "none");
}

// A device answers the four readings of its record and no case level, until its answers are set: then each selector
// answers or not as set, whole bytes beyond 100 included, for objects looked up before and after, until a new table.
TEST_F(PairedDevicesTest, BatterySelectorsAnswerAsTheRecordOrAsSetForTheAddress)
{
    using Reading = IOBluetoothDevice::BatteryReading;
    IOBluetoothDevice::Record record;
    record.address = "AA-BB-CC-DD-EE-FF";
    record.batteryPercentLeft = 80;
    IOBluetoothDevice::setPairedDevices({record});
    auto before = IOBluetoothDevice::deviceWithAddressString("AA-BB-CC-DD-EE-FF");
    EXPECT_EQ(before->batteryPercent(Reading::left), std::optional<uint8_t>(80));
    EXPECT_EQ(before->batteryPercent(Reading::single), std::optional<uint8_t>(0)) << "answered, as nothing";
    EXPECT_EQ(before->batteryPercent(Reading::caseLevel), std::nullopt);

    // Selectors not named here stay unset and so stop answering, even those the record has a value
    // for. The address matches in either case.
    IOBluetoothDevice::setBatteryAnswers("aa-bb-cc-dd-ee-ff", {.left = 255, .caseLevel = 40});
    for (const auto& device : {before, IOBluetoothDevice::deviceWithAddressString("AA-BB-CC-DD-EE-FF")}) {
        EXPECT_EQ(device->batteryPercent(Reading::left), std::optional<uint8_t>(255));
        EXPECT_EQ(device->batteryPercentCase(), 40);
        EXPECT_EQ(device->batteryPercent(Reading::single), std::nullopt);
        // The plain getter turns a missing answer into 0, so only batteryPercent() tells "no
        // answer" from "empty".
        EXPECT_EQ(device->batteryPercentSingle(), 0);
    }
    // The same record is enough to forget the answers, and the object looked up before it stays
    // usable.
    IOBluetoothDevice::setPairedDevices({record});
    EXPECT_EQ(before->batteryPercent(Reading::caseLevel), std::nullopt) << "a new table forgets the answers";
}
