// FlattenedEventTests: events with a location and integer fields flattened and made again, and the forms refused.
#include "platform/System/EventTap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

using namespace platform::system;

namespace {

std::shared_ptr<Event> addressedScroll()
{
    Event::Fields fields {.type = kEventScrollWheel, .flags = kEventFlagShift};
    fields.locationX = 105.5;
    fields.locationY = -20;
    fields.integerFields = {{kEventFieldScrollWheelIsContinuous, 1}, {kEventFieldScrollWheelPointDeltaAxis1, -40}};
    return Event::make(fields)->withIntegerValueField(kEventFieldTargetWindow, 7)->withIntegerValueField(
        kEventFieldEventOwner, INT64_MIN);
}

} // namespace

TEST(FlattenedEvent, ALocationAndFieldsComeBackAndTheTailStaysLast)
{
    const auto event = addressedScroll();
    const auto data = event->createData();
    auto back = Event::fromData(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), kEventScrollWheel);
    EXPECT_EQ(back->flags(), kEventFlagShift);
    EXPECT_EQ(back->fields().locationX, 105.5);
    EXPECT_EQ(back->fields().locationY, -20);
    EXPECT_EQ(back->integerValueField(kEventFieldScrollWheelPointDeltaAxis1), -40);
    EXPECT_EQ(back->integerValueField(kEventFieldTargetWindow), 7);
    EXPECT_EQ(back->integerValueField(kEventFieldEventOwner), INT64_MIN);
    EXPECT_EQ(back->integerValueField(kEventFieldTargetConnection), 0) << "a field never set";

    // Readers that take the subtype and data words from the end still find them.
    const auto media = Event::auxiliaryKey(kAuxKeyMute, true, false)->withLocation(3, 4);
    const auto mediaData = media->createData();
    ASSERT_GT(mediaData.size(), kFlattenedEventHeaderSize + kFlattenedEventTailSize);
    const size_t tail = mediaData.size() - kFlattenedEventTailSize;
    EXPECT_EQ(mediaData[tail + 3], kSystemDefinedAuxControlButtons);
    auto mediaBack = Event::fromData(mediaData);
    ASSERT_TRUE(mediaBack);
    EXPECT_EQ(mediaBack->data1(), media->data1());
    EXPECT_EQ(mediaBack->data2(), -1);
    EXPECT_EQ(Event::fromData(Event::keyboard(kEventKeyDown, 144)->createData())->integerValueField(
                  kEventFieldKeyboardKeycode), 144) << "no block, the form as before";
}

TEST(FlattenedEvent, AMalformedFormIsRefused)
{
    const auto good = addressedScroll()->createData();
    const size_t block = kFlattenedEventHeaderSize;
    struct Row { const char* name; std::function<void(std::vector<uint8_t>&)> damage; };
    const Row rows[] = {
        {"shorter than header and tail", [](auto& bytes) { bytes.resize(91); }},
        {"a wrong magic", [](auto& bytes) { bytes[0] ^= 1; }},
        {"a block with a wrong magic", [block](auto& bytes) { bytes[block] ^= 1; }},
        {"a count past the block", [block](auto& bytes) { bytes[block + 7] += 1; }},
        {"a count past the bound", [block](auto& bytes) { bytes[block + 4] = 0x10; }},
        {"a block cut short", [](auto& bytes) { bytes.erase(bytes.begin() + 100); }},
        {"a location that is no number", [block](auto& bytes) {
             const uint64_t nan = 0x7FF8000000000000ull;
             for (int i = 0; i < 8; ++i)
                 bytes[block + 8 + i] = uint8_t(nan >> (56 - 8 * i));
         }},
        {"a field twice", [block](auto& bytes) {
             std::memcpy(&bytes[block + 24 + 12], &bytes[block + 24], 4);
         }},
        {"the key code among the fields", [block](auto& bytes) {
             bytes[block + 24] = bytes[block + 25] = bytes[block + 26] = 0;
             bytes[block + 27] = uint8_t(kEventFieldKeyboardKeycode);
         }},
        {"past the largest form", [](auto& bytes) { bytes.resize(4096); }},
    };
    ASSERT_TRUE(Event::fromData(good));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto bytes = good;
        row.damage(bytes);
        EXPECT_FALSE(Event::fromData(bytes));
    }
}
