// HDXCoreBufferTests: buffer records compare and hash by all three fields; pairs describe both objects.
#include "HDXCoreBuffer.h"
#include "HDXPair.h"

#include <gtest/gtest.h>

#include <unordered_set>

TEST(HDXCoreBuffer, EqualityNeedsAllThreeFields)
{
    // Two chars give two distinct addresses. The records claim about 4096 bytes that do not exist
    // here, so comparing and hashing must use the pointer without reading through it.
    char bytes[2];
    const HDXCoreBuffer reference(AudioBuffer{2, 4096, bytes});
    struct Row { const char* name; AudioBuffer record; bool equal; };
    const Row rows[] = {
        {"same record", {2, 4096, bytes}, true},
        {"another data address", {2, 4096, bytes + 1}, false},
        {"another byte size", {2, 4095, bytes}, false},
        {"another channel count", {1, 4096, bytes}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXCoreBuffer buffer(row.record);
        EXPECT_EQ(buffer == reference, row.equal);
        // Hashes are checked for equal records alone, since unequal ones may collide.
        if (row.equal) {
            EXPECT_EQ(buffer.hash(), reference.hash());
        }
    }
    std::unordered_set<HDXCoreBuffer> set = {reference, HDXCoreBuffer(AudioBuffer{2, 4096, bytes})};
    EXPECT_EQ(set.size(), 1u);
}

TEST(HDXCoreBuffer, ARecordIsNeededAndCopied)
{
    // A null record gives an empty optional.
    EXPECT_FALSE(HDXCoreBuffer::withBuffer(nullptr).has_value());
    AudioBuffer record{2, 4096, nullptr};
    auto buffer = HDXCoreBuffer::withBuffer(&record);
    ASSERT_TRUE(buffer.has_value());
    // Changing the original after the call shows that the buffer holds its own copy of the record.
    record.mNumberChannels = 8;
    EXPECT_EQ(buffer->channelCount(), 2u);
    EXPECT_EQ(buffer->length(), 4096u);
    EXPECT_EQ(buffer->bytes(), nullptr);
    EXPECT_NE(buffer->buffer(), &record);
    // Searching backwards from position 0 tests for a prefix. The address varies between runs, so
    // only the text around it is checked.
    EXPECT_EQ(buffer->description().rfind("<HDXCoreBuffer: 0x", 0), 0u);
    EXPECT_NE(buffer->description().find(", 2ch>"), std::string::npos);
}

namespace {

// The smallest type a pair can describe: it needs a description method.
struct Named {
    std::string name;
    std::string description() const { return name; }
};

} // namespace

TEST(HDXPair, HoldsEitherObjectOrNone)
{
    HDXPair<Named> pair(std::make_shared<Named>(Named{"first"}), nullptr);
    std::string text = pair.description();
    EXPECT_EQ(text.rfind("<HDXPair: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", [first, (null)]>"), std::string::npos) << text;
    auto second = std::make_shared<Named>(Named{"second"});
    // Swaps which side is empty, so both setters are seen to replace what the constructor stored.
    pair.setSecond(second);
    pair.setFirst(nullptr);
    EXPECT_EQ(pair.second(), second);
    EXPECT_EQ(pair.first(), nullptr);
}
