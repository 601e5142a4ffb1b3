// HDXSourceMergeTests: which differences between an existing and a new source count as a change, and what is copied.
#include "HDXSource+TNAudioMerge.h"

#include "HDXChannelMapping.h"
#include "HDXDeviceReference.h"

#include "platform/Foundation/Array.h"

#include <gtest/gtest.h>

#include <functional>

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// The "i" attribute stays false in every reference built here, so two references can differ only
// in their uid and in "od", which carries the on-demand flag.
HDXDeviceReference deviceReference(const char* uid, bool onDemand)
{
    return HDXDeviceReference::initWithAttributes(
        platform::foundation::Dictionary {{"uid", uid}, {"i", false}, {"od", onDemand}});
}

void setReferences(HDXSource& source, std::vector<std::string> texts)
{
    // The texts arrive by value, so moving each one into the array leaves the caller's strings
    // alone. The finished array is wrapped in a Value because the setter takes a pointer to one.
    Array references;
    for (auto& text : texts)
        references.append(Value(std::move(text)));
    const Value value(std::move(references));
    source.setProcessReferences(&value);
}

void setStereo(HDXSource& source)
{
    source.setChannelMappings(std::vector<HDXChannelMappingPtr> {
        HDXChannelMapping::create(HDXChannel("left"), HDXChannel(1)), HDXChannelMapping::create(HDXChannel("right"), HDXChannel(2))});
}

// Two calls give sources with the same settings but different UIDs, so a merge of two untouched
// ones finds nothing to change.
HDXSource baseSource()
{
    HDXSource source;
    source.setDeviceReference(deviceReference("Speakers", true));
    setReferences(source, {R"({"bid":"com.example.player"})", R"({"bid":"com.example.radio"})"});
    setStereo(source);
    source.setVolume(0.5);
    return source;
}

} // namespace

TEST(HDXSourceMerge, ChangesAreFoundFieldByFieldAndCopiedIntoTheExistingSource)
{
    struct Row {
        const char* what;
        std::function<void(HDXSource&)> change;
        bool changed;
    };
    // Each change is applied to the newer source only, and the flag is what the first merge must
    // return. The volume rows sit on either side of the tolerance: 0.5009 is 0.0009 away from the
    // base 0.5 and counts as equal, while 0.502 is 0.002 away and counts as a change.
    const Row rows[] = {
        {"nothing", [](HDXSource&) { }, false},
        {"the references in another order and repeated",
            [](HDXSource& s) {
                // Three entries but the same two distinct references as the base, so neither order
                // nor repetition may count as a change.
                setReferences(s, {R"({"bid":"com.example.radio"})", R"({"bid":"com.example.player"})", R"({"bid":"com.example.radio"})"});
            },
            false},
        {"the volume within 0.001", [](HDXSource& s) { s.setVolume(0.5009); }, false},
        {"the volume off by more", [](HDXSource& s) { s.setVolume(0.502); }, true},
        {"a reference fewer", [](HDXSource& s) { setReferences(s, {R"({"bid":"com.example.player"})"}); }, true},
        {"another device", [](HDXSource& s) { s.setDeviceReference(deviceReference("Headphones", true)); }, true},
        {"the same device not on demand", [](HDXSource& s) { s.setDeviceReference(deviceReference("Speakers", false)); }, true},
        {"another channel map",
            [](HDXSource& s) {
                s.setChannelMappings(std::vector<HDXChannelMappingPtr> {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1))});
            },
            true},
        {"another muting mode", [](HDXSource& s) { s.setMutingMode(HDXMutingModeNever); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both sources are made afresh for each row, because a merge writes into the existing one.
        HDXSource existing = baseSource();
        HDXSource newer = baseSource();
        row.change(newer);
        EXPECT_EQ(merge(existing, newer), row.changed);
        // After a merge nothing is left to copy.
        EXPECT_FALSE(merge(existing, newer));
        EXPECT_TRUE(existing.channelMap()->isEqual(*newer.channelMap()));
        EXPECT_EQ(existing.deviceReference(), newer.deviceReference());
        // Checked apart from the reference itself, so the result does not depend on whether
        // reference equality takes the flag into account.
        EXPECT_EQ(existing.deviceReference().isOnDemand(), newer.deviceReference().isOnDemand());
        EXPECT_EQ(existing.mutingMode(), newer.mutingMode());
    }
}

TEST(HDXSourceMerge, TheExistingSourceKeepsItsUID)
{
    HDXSource existing = baseSource();
    const std::string uid = existing.uid();
    HDXSource newer = baseSource();
    newer.setVolume(0.9);
    // Without different UIDs to begin with, the later UID check would pass even if the merge had
    // copied it.
    ASSERT_NE(newer.uid(), uid);
    EXPECT_TRUE(merge(existing, newer));
    EXPECT_EQ(existing.uid(), uid);
    EXPECT_DOUBLE_EQ(existing.volume(), 0.9);
}
