// RateAndOperationTests: rates read from their whole text, and the operation enumerations by their stored raw values.
#include "RateAppEntity.h"

#include <gtest/gtest.h>

#include "OperationEnums.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/testing/World.h"

using platform::appintents::AppEnum;

// Text counts as a number only as a whole: surrounding spaces, a unit, hexadecimal, infinity, NaN
// and a double sign all give 0 rather than a partial value. The entity keeps its text either way,
// so 48k has the value 0, the identifier 48k and the title 48k Hz.
TEST(RateAppEntity, TheWholeTextIsTheRateAndItsTitleIsTheTextInHertz)
{
    struct Row {
        const char* text;
        double value;
    };
    // A single plus sign, a fraction and an exponent are accepted, so 8e3 reads as 8 x 1000 =
    // 8000. 48k isn't cut to 48, and 0x1p4 isn't read as 16.
    const Row rows[] = {
        {"48000", 48000}, {"44100.0", 44100}, {"+96000", 96000}, {"8e3", 8000},
        {" 48000", 0}, {"48k", 0}, {"48000 ", 0}, {"", 0}, {"inf", 0}, {"nan", 0}, {"0x1p4", 0}, {"+-1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const RateAppEntity rate(row.text);
        EXPECT_EQ(rate.value, row.value);
        EXPECT_EQ(rate.id, row.text);
        EXPECT_EQ(rate.displayRepresentation().title, std::string(row.text) + " Hz");
    }
}

TEST(RateAppEntity, TheQueryAnswersEveryIdentifierInOrderAndSuggestsNothing)
{
    // The world is made before the tasks because its clock drives them. Both are started first and
    // one wait covers them; result() is read only once both have finished.
    platform::testing::World world;
    auto found = platform::concurrency::runTask([](RateAppEntityQuery query) { return query.entities({"96000", "junk"}); }, RateAppEntityQuery());
    auto suggested = platform::concurrency::runTask([](RateAppEntityQuery query) { return query.results(); }, RateAppEntityQuery());
    world.runUntil([&] { return found.isFinished() && suggested.isFinished(); });
    // Unreadable text isn't dropped, so the answers line up by position with the identifiers asked
    // for.
    ASSERT_EQ(found.result().size(), 2u);
    EXPECT_EQ(found.result()[0].value, 96000);
    EXPECT_EQ(found.result()[1].displayRepresentation().title, "junk Hz");
    EXPECT_TRUE(suggested.result().empty());
}

TEST(OperationEnums, RawValuesAreExactAndSetComesFirst)
{
    struct Row {
        const char* raw;
        std::optional<OperationAppEnum> operation;
        std::optional<VolumeOperationEnum> volume;
    };
    // nullopt marks text that isn't a raw value of that enumeration. set belongs to both, toggle,
    // increase and decrease to one each, and a different case such as Set matches neither.
    const Row rows[] = {
        {"set", OperationAppEnum::set, VolumeOperationEnum::set},
        {"toggle", OperationAppEnum::toggle, std::nullopt},
        {"increase", std::nullopt, VolumeOperationEnum::increase},
        {"decrease", std::nullopt, VolumeOperationEnum::decrease},
        {"Set", std::nullopt, std::nullopt},
        {"TOGGLE", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(AppEnum<OperationAppEnum>::fromRawValue(row.raw), row.operation);
        EXPECT_EQ(AppEnum<VolumeOperationEnum>::fromRawValue(row.raw), row.volume);
        if (row.operation) {
            EXPECT_EQ(AppEnum<OperationAppEnum>::rawValue(*row.operation), row.raw);
        }
        if (row.volume) {
            EXPECT_EQ(AppEnum<VolumeOperationEnum>::rawValue(*row.volume), row.raw);
        }
    }
    // Comparing whole vectors fixes the order of the cases as well as their number.
    EXPECT_EQ(AppEnum<OperationAppEnum>::allCases(), (std::vector {OperationAppEnum::set, OperationAppEnum::toggle}));
    EXPECT_EQ(AppEnum<VolumeOperationEnum>::allCases(),
        (std::vector {VolumeOperationEnum::set, VolumeOperationEnum::increase, VolumeOperationEnum::decrease}));
    EXPECT_EQ(AppEnum<OperationAppEnum>::typeDisplayRepresentation().name, "Operation");
    EXPECT_EQ(AppEnum<VolumeOperationEnum>::typeDisplayRepresentation().name, "Volume Change");
    EXPECT_EQ(AppEnum<OperationAppEnum>::displayRepresentation(OperationAppEnum::toggle).title, "Toggle");
    EXPECT_EQ(AppEnum<VolumeOperationEnum>::displayRepresentation(VolumeOperationEnum::decrease).title, "Decrease");
}
