// Tests of choosing the stereo pair of a multichannel output: the layout and pair the HAL ends up holding, byte for byte, and each way it can fail.
#include "DeviceTestWorld.h"
#include "MWDebugCenter.h"
#include "platform/CoreAudio/HALPropertyStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using devices_test::DeviceTestWorld;
using platform::coreaudio::HALCall;
using platform::coreaudio::StoredProperty;

namespace {

const char* kEightChannelWorld = R"({
  "devices": [
    {"uid": "Octo", "name": "Octo", "transport": "usb ",
     "output": {"streams": [{"channels": 8}], "layout": [1, 2, 3, 4, 5, 6, 7, 8], "volume": 0.5}}
  ],
  "defaults": {"output": "Octo"}
})";

constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;
// The layout is one variable-length block, the pair two UInt32. Both are addressed on the output
// scope, element 0.
const AudioObjectPropertyAddress kLayoutAddress{kFourCC("srnd"), kOutput, 0};
const AudioObjectPropertyAddress kPairAddress{kFourCC("dch2"), kOutput, 0};

// A channel layout unpacked for comparison. The count is kept apart from the number of
// descriptions, so that a test can announce more descriptions than it stores.
struct Layout {
    UInt32 tag = 0;
    UInt32 bitmap = 0;
    UInt32 count = 0;
    std::vector<AudioChannelDescription> descriptions;
};

std::vector<uint8_t> bytesOf(const Layout& layout)
{
    // A header of three UInt32 and then 20 bytes per description: eight channels make 12 + 8 * 20
    // = 172 bytes. The size follows the descriptions present, not the announced count.
    std::vector<uint8_t> bytes(kAudioChannelLayoutHeaderSize + layout.descriptions.size() * sizeof(AudioChannelDescription));
    const UInt32 header[3] = {layout.tag, layout.bitmap, layout.count};
    std::memcpy(bytes.data(), header, sizeof header);
    if (!layout.descriptions.empty())
        std::memcpy(bytes.data() + kAudioChannelLayoutHeaderSize, layout.descriptions.data(), layout.descriptions.size() * sizeof(AudioChannelDescription));
    return bytes;
}

Layout layoutOf(const std::vector<uint8_t>& bytes)
{
    Layout layout;
    UInt32 header[3] = {};
    std::memcpy(header, bytes.data(), sizeof header);
    layout.tag = header[0];
    layout.bitmap = header[1];
    layout.count = header[2];
    // The number of descriptions comes from the byte length: 52 bytes give (52 - 12) / 20 = 2,
    // even when the header announces 8. The block must hold at least a header, or the subtraction
    // would wrap around.
    layout.descriptions.resize((bytes.size() - kAudioChannelLayoutHeaderSize) / sizeof(AudioChannelDescription));
    std::memcpy(layout.descriptions.data(), bytes.data() + kAudioChannelLayoutHeaderSize, layout.descriptions.size() * sizeof(AudioChannelDescription));
    return layout;
}

// Every description of a known, distinct shape, so that a field the rewrite should keep shows when it moves.
Layout startingLayout(size_t channels, UInt32 announced)
{
    // The low half of the tag is the channel count, as in CoreAudio's own tags. The tag differs
    // from the one the rewrite sets and the bitmap is not zero, so a replaced tag and a kept
    // bitmap can both be told from untouched or cleared fields.
    Layout layout {.tag = (101u << 16) | UInt32(channels), .bitmap = 0x3F, .count = announced, .descriptions = {}};
    // Channel 3, for example, has index 2 and gets label 3, flags 0x201 and coordinates 2, 2.5 and
    // -2.
    for (UInt32 index = 0; index < channels; ++index)
        layout.descriptions.push_back({index + 1, 0x1 | (index << 8), {float(index), float(index) + 0.5f, -float(index)}});
    return layout;
}

class HDXDeviceStereoPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setter reports its failures as debugger lines. The debugger is made active first, so
        // that takeLines finds them.
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        storeLayout(startingLayout(8, 8));
    }

    void storeLayout(const Layout& layout)
    {
        StoredProperty property;
        property.bytes = bytesOf(layout);
        // The method under test writes this property back, so it has to be settable; the cases of
        // a refused write inject their failure instead.
        property.settable = true;
        m_world.hal->setProperty(m_deviceID, kLayoutAddress, std::move(property));
    }
    void storePair(std::vector<UInt32> pair)
    {
        StoredProperty property = platform::coreaudio::HALPropertyStore::uint32Array(pair);
        property.settable = true;
        m_world.hal->setProperty(m_deviceID, kPairAddress, std::move(property));
    }
    void settle()
    {
        // Notices are let through first, then the work they cause is run to its end. The other way
        // round, a late notice could still start a read during the next step.
        m_world.hal->settleNotifications();
        m_world.world.runUntilIdle();
    }
    Layout storedLayout() const { return layoutOf(m_world.hal->storedProperty(m_deviceID, kLayoutAddress)->bytes); }
    std::vector<UInt32> storedPair() const { return m_world.hal->uint32Array(m_deviceID, kPairAddress); }
    // Empties the debugger as it reads, so each case sees the lines of its own call and an
    // expectation of one line means exactly one.
    std::vector<std::string> takeLines()
    {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        auto lines = debugger->lines();
        debugger->clearLines();
        return lines;
    }

    // Declared before the identifier and the device, because members are initialized in this order
    // and both are looked up in the world. It is also destroyed after them.
    DeviceTestWorld m_world{kEightChannelWorld};
    AudioObjectID m_deviceID = m_world.id("Octo");
    std::shared_ptr<HDXDevice> m_device = m_world.device("Octo", false);
};

void expectDescription(const AudioChannelDescription& actual, const AudioChannelDescription& expected)
{
    EXPECT_EQ(actual.mChannelLabel, expected.mChannelLabel);
    EXPECT_EQ(actual.mChannelFlags, expected.mChannelFlags);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(actual.mCoordinates[axis], expected.mCoordinates[axis]) << "axis " << axis;
}

TEST_F(HDXDeviceStereoPair, TheChosenChannelsBecomeLeftAndRightAndEveryOtherChannelUnknown)
{
    struct Case {
        UInt32 left;
        UInt32 right;
    };
    // Neighbours in the middle, then both ends of the range in reverse order, then one channel for
    // both sides.
    for (Case c : {Case{3, 4}, Case{8, 1}, Case{5, 5}}) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.right);
        const Layout before = startingLayout(8, 8);
        storeLayout(before);
        storePair({1, 2});
        ASSERT_TRUE(m_device->setPreferredStereoChannels(c.left, c.right));

        const Layout after = storedLayout();
        // The tag has to change, since the labels now come from the descriptions and no longer
        // from a predefined layout. Bitmap and count are carried over.
        EXPECT_EQ(after.tag, kAudioChannelLayoutTag_UseChannelDescriptions);
        EXPECT_EQ(after.bitmap, before.bitmap);
        EXPECT_EQ(after.count, 8u);
        ASSERT_EQ(after.descriptions.size(), 8u);
        for (UInt32 channel = 1; channel <= 8; ++channel) {
            SCOPED_TRACE(channel);
            // The expectation starts from the earlier description, so flags and coordinates of an
            // unchosen channel must survive while its label becomes unknown. Channels count from
            // 1, descriptions from 0.
            AudioChannelDescription expected = before.descriptions[channel - 1];
            expected.mChannelLabel = kAudioChannelLabel_Unknown;
            // The same channel asked for both sides plays right.
            if (channel == c.left)
                expected = {kAudioChannelLabel_Left, 2, {0, 0, 0}};
            // Tested after the left side and without an else: for the pair 5, 5 the description of
            // channel 5 ends as right, and no channel is left.
            if (channel == c.right)
                expected = {kAudioChannelLabel_Right, 2, {0, 0, 0}};
            expectDescription(after.descriptions[channel - 1], expected);
        }
        EXPECT_EQ(storedPair(), (std::vector<UInt32>{c.left, c.right}));
    }
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(HDXDeviceStereoPair, ChannelsOutsideTheLayoutChangeNothing)
{
    struct Case {
        UInt32 left;
        UInt32 right;
    };
    const std::vector<uint8_t> before = bytesOf(startingLayout(8, 8));
    // Channels run from 1 to 8, so 0 and 9 are the nearest values outside. Each is tried on the
    // left and on the right next to a valid partner, to show that both arguments are checked.
    for (Case c : {Case{0, 2}, Case{1, 0}, Case{9, 2}, Case{1, 9}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.right);
        EXPECT_FALSE(m_device->setPreferredStereoChannels(c.left, c.right));
        EXPECT_EQ(takeLines(), std::vector<std::string>{"Error: Left or right channel index out of bounds."});
        // The whole block is compared, not just the labels: a refused pair must not even change
        // the tag.
        EXPECT_EQ(m_world.hal->storedProperty(m_deviceID, kLayoutAddress)->bytes, before);
        EXPECT_EQ(storedPair(), (std::vector<UInt32>{1, 2}));
    }
    // Both ends of the range are channels.
    EXPECT_TRUE(m_device->setPreferredStereoChannels(1, 8));
}

TEST_F(HDXDeviceStereoPair, EachFailingStepSaysWhichAndStopsThere)
{
    struct Case {
        AudioObjectPropertySelector selector;
        HALCall call;
        const char* message;
        bool layoutRewritten;
    };
    // The rows follow the order of the setter's HAL calls: size, data and write of the layout,
    // then write of the pair. Each row lets the earlier steps succeed, so its message tells how
    // far the call got.
    const Case cases[] = {
        {kFourCC("srnd"), HALCall::GetSize, "Error: Failed to get property data size.", false},
        {kFourCC("srnd"), HALCall::GetData, "Error: Failed to get property data.", false},
        {kFourCC("srnd"), HALCall::SetData, "Error: Failed to set property data.", false},
        // The pair refused: the new layout stays.
        {kFourCC("dch2"), HALCall::SetData, "Error: Failed to set preferred stereo channels.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        storeLayout(startingLayout(8, 8));
        storePair({1, 2});
        // The device object reads the new layout on hearing of it: let it, before the next call is made to fail.
        settle();
        m_world.hal->injectStatus(m_deviceID, c.selector, c.call, kAudioHardwareUnspecifiedError);
        EXPECT_FALSE(m_device->setPreferredStereoChannels(3, 4));
        EXPECT_EQ(takeLines(), std::vector<std::string>{c.message});
        // Index 2 is channel 3. Its label is still the 3 of the starting layout where the layout
        // was not written, and left where just the pair failed, since the written layout is not
        // taken back.
        EXPECT_EQ(storedLayout().descriptions[2].mChannelLabel, c.layoutRewritten ? kAudioChannelLabel_Left : 3u);
        EXPECT_EQ(storedPair(), (std::vector<UInt32>{1, 2}));
    }
}

TEST_F(HDXDeviceStereoPair, AnAnswerShorterThanItsHeaderAnnouncesIsReadOnlyAsFarAsItGoes)
{
    // Eight descriptions announced, two present: channel 3 is not in the answer.
    storeLayout(startingLayout(2, 8));
    EXPECT_FALSE(m_device->setPreferredStereoChannels(3, 4));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"Error: Left or right channel index out of bounds."});

    ASSERT_TRUE(m_device->setPreferredStereoChannels(2, 1));
    const Layout after = storedLayout();
    // Two descriptions came in and two go out. The announced count of 8 must not make the setter
    // invent or read six more.
    ASSERT_EQ(after.descriptions.size(), 2u);
    EXPECT_EQ(after.descriptions[0].mChannelLabel, kAudioChannelLabel_Right);
    EXPECT_EQ(after.descriptions[1].mChannelLabel, kAudioChannelLabel_Left);
    EXPECT_EQ(storedPair(), (std::vector<UInt32>{2, 1}));

    // The layout shrinks between the size asked and the read: only what the read returned is rewritten and written.
    storeLayout(startingLayout(8, 8));
    settle();
    std::atomic<bool> shrunk = false;
    m_world.hal->setCallObserver([&](const platform::coreaudio::HALCallRecord& call) {
        // The exchange stands last, so it is spent by the first size query of this layout and not
        // by any other call. From then on the stored block has three descriptions where the size
        // asked for was that of eight.
        if (call.objectID == m_deviceID && call.address.mSelector == kFourCC("srnd") && call.call == HALCall::GetSize && !shrunk.exchange(true))
            storeLayout(startingLayout(3, 8));
    });
    // Channel 4 was in the layout when its size was asked and is gone when the data arrives; the
    // bounds check must use the data.
    EXPECT_FALSE(m_device->setPreferredStereoChannels(3, 4));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"Error: Left or right channel index out of bounds."});
    storeLayout(startingLayout(8, 8));
    settle();
    // Rearmed after settling. While the flag was still set, the device object could read the
    // restored layout without setting off the shrinking that is meant for the next call.
    shrunk = false;
    ASSERT_TRUE(m_device->setPreferredStereoChannels(3, 1));
    // The observer refers to a local flag and is not needed for the last case.
    m_world.hal->setCallObserver(nullptr);
    EXPECT_EQ(storedLayout().descriptions.size(), 3u);
    EXPECT_EQ(storedLayout().descriptions[2].mChannelLabel, kAudioChannelLabel_Left);
    EXPECT_EQ(storedLayout().descriptions[0].mChannelLabel, kAudioChannelLabel_Right);

    // Not even the header: nothing can be read.
    StoredProperty headerless;
    // Eight bytes, four short of the header. The size and data calls themselves succeed, so the
    // setter has to notice the short answer on its own.
    headerless.bytes = {0, 0, 0, 0, 0x3F, 0, 0, 0};
    headerless.settable = true;
    m_world.hal->setProperty(m_deviceID, kLayoutAddress, headerless);
    EXPECT_FALSE(m_device->setPreferredStereoChannels(1, 2));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"Error: Failed to get property data."});
    EXPECT_EQ(m_world.hal->storedProperty(m_deviceID, kLayoutAddress)->bytes, headerless.bytes);
}

} // namespace
