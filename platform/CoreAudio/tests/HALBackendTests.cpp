// HALBackendTests: the choice of backend from the environment, and the driver side of the world in process.
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace platform::coreaudio;

namespace {

// Sets (or unsets) one variable for a scope and puts the old value back.
struct ScopedVariable {
    // Reads the old value before changing anything, and copies it into a string because setenv may
    // invalidate the pointer getenv returned.
    ScopedVariable(const char* name, std::optional<std::string> value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        // No saved value means the variable was not set, so it is removed again. Setting it to ""
        // instead would be a different case: the table below expects unset to select the world and
        // empty to be refused.
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    // Kept as a pointer, not copied: the string must outlive the scope, as the literals passed
    // here do.
    const char* name;
    std::optional<std::string> previous;
};

} // namespace

TEST(HALBackend, TheEnvironmentNamesTheBackend)
{
    struct Row {
        const char* name;
        std::optional<std::string> value;
        // No kind means the value must be refused with an error.
        std::optional<HALBackendKind> kind;
    };
    const Row rows[] = {
        {"unset", std::nullopt, HALBackendKind::World},
        {"world", "world", HALBackendKind::World},
        {"empty", "", std::nullopt},
        {"misspelt", "World", std::nullopt},
        {"the machine's graph, through the server", "pipewire", HALBackendKind::Server},
        {"other", "alsa", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Restored at the end of each pass, so no row sees the value of the one before.
        ScopedVariable variable("TONARA_AUDIO_SYSTEM", row.value);
        auto kind = HALBackend::selectedKind();
        ASSERT_EQ(kind.ok(), row.kind.has_value());
        // A refused row needs a value, since the message is searched for it in quotes; for the
        // empty row that is a bare pair of quotes.
        if (row.kind)
            EXPECT_EQ(*kind, *row.kind);
        else
            EXPECT_NE(kind.error().message.find("\"" + *row.value + "\""), std::string::npos) << kind.error().message;
    }
}

TEST(HALBackend, TheWorldInProcessAnswersTheCFunctionsAndTheDriverSide)
{
    ScopedVariable variable("TONARA_AUDIO_SYSTEM", std::nullopt);
    auto hal = HAL::create();
    HAL::setCurrent(hal);
    EXPECT_EQ(HALBackend::current().get(), static_cast<HALBackend*>(hal.get()));

    auto added = HALBackend::current()->addDriverDevice(R"({"uid": "Loop", "transport": "virt", "output": {"streams": [{"channels": 2}]}})");
    ASSERT_TRUE(added.ok()) << added.error().message;
    EXPECT_EQ(hal->deviceForUID("Loop"), *added);
    AudioObjectPropertyAddress transport {kFourCC("tran"), kAudioObjectPropertyScopeGlobal, 0};
    // The size goes in as the buffer's capacity, here the 4 bytes of a UInt32.
    UInt32 value = 0, size = sizeof value;
    EXPECT_EQ(AudioObjectGetPropertyData(*added, &transport, 0, nullptr, &size, &value), kAudioHardwareNoError);
    EXPECT_EQ(value, kAudioDeviceTransportTypeVirtual);

    struct Refusal {
        const char* name;
        const char* device;
        const char* message;
    };
    // The last row's text parses only when placed between the brackets of a "devices" list: it
    // closes that list, adds "defaults" and opens a second one.
    const Refusal refusals[] = {
        {"the same UID again", R"({"uid": "Loop"})", "is there already"},
        {"not JSON", R"({"uid": )", "expected one entry"},
        {"a misspelt key", R"({"uid": "Other", "nmae": "x"})", "unknown key \"nmae\""},
        {"two devices", R"({"uid": "A"}, {"uid": "B"})", "expected one"},
        {"a device that adds to the world", R"({"uid": "A"}], "defaults": {"output": "A"}, "devices": [{"uid": "B"})", "expected one entry"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        auto refused = HALBackend::current()->addDriverDevice(refusal.device);
        // Stops here on an unexpected success, as the next line reads the error.
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find(refusal.message), std::string::npos) << refused.error().message;
    }
    // Only "Loop" is left, so no refused text added a device, not even the first of two.
    EXPECT_EQ(hal->devices().size(), 1u);

    EXPECT_TRUE(HALBackend::current()->removeDriverDevice("Loop"));
    EXPECT_FALSE(HALBackend::current()->removeDriverDevice("Loop"));
    EXPECT_TRUE(hal->devices().empty());
    HAL::setCurrent(nullptr);
}
