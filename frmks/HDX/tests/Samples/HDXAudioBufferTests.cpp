// HDXAudioBufferTests: copy-on-write sharing, shared silence, layout switches, checked operations.
#include "HDXAudioBuffer.h"
#include "HDXSampleOperations.h"
#include "HDXSilenceAllocator.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Each sample tells where it belongs: channel c, frame f holds (c + 1) + f / 1000, so channel 1,
// frame 15 holds 2.015. A swapped channel or shifted frame therefore shows up in the value.
std::shared_ptr<HDXAudioBuffer> numbered(uint32_t channels, uint32_t frames, bool interleaved, double rate = 48000)
{
    auto buffer = HDXAudioBuffer::create(channels, frames, rate, interleaved, false);
    // There is one run per channel, and stepping by its stride lets the same loop fill interleaved
    // and separate channels.
    HDXIOVec* runs = buffer->iovecs();
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t f = 0; f < frames; ++f)
            runs[c].samples[size_t(f) * runs[c].stride] = float(c + 1) + float(f) / 1000.0f;
    }
    return buffer;
}

// Reads through the channel's run, so tests can compare buffers of different layouts. Neither
// channel nor frame is checked.
float sampleAt(const HDXAudioBuffer& buffer, uint32_t channel, uint32_t frame)
{
    const HDXIOVec& run = buffer.iovecs()[channel];
    return run.samples[size_t(frame) * run.stride];
}

} // namespace

TEST(HDXAudioBuffer, SharedStorageIsWritableByNobodyUntilOneUserRemains)
{
    // A step may drop or replace either pointer. `users` is the count expected afterwards on the
    // original storage, whichever buffers are left on it.
    struct Row { const char* name; std::function<void(std::shared_ptr<HDXAudioBuffer>&, std::shared_ptr<HDXAudioBuffer>&)> step;
        bool firstWritable; bool secondWritable; uint32_t users; };
    // Each row starts from a fresh buffer and its shallow copy.
    const Row rows[] = {
        {"both alive", [](auto&, auto&) {}, false, false, 2},
        {"copy dropped", [](auto&, auto& copy) { copy.reset(); }, true, false, 1},
        {"original dropped", [](auto& first, auto&) { first.reset(); }, false, true, 1},
        {"copy asks for a writable buffer", [](auto&, auto& copy) { copy = copy->writableBuffer(); }, true, true, 1},
        {"copy made silent", [](auto&, auto& copy) { copy->setOptimizedSilence(true); }, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = numbered(2, 16, true);
        auto second = first->shallowCopy();
        // Keeps the original storage in reach after a step has dropped its buffers. This pointer
        // is not counted as a user: `referenceCount()` is 2 for the two buffers while the test
        // holds the storage too.
        std::shared_ptr<HDXAudioStorage> storage = first->storage();
        EXPECT_EQ(second->storage(), storage);
        row.step(first, second);
        // A row may have reset this pointer, so the flag is checked only for a buffer that still
        // exists.
        if (first) {
            EXPECT_EQ(first->isWritable(), row.firstWritable);
        }
        if (second) {
            EXPECT_EQ(second->isWritable(), row.secondWritable);
        }
        EXPECT_EQ(storage->referenceCount(), row.users);
    }
}

TEST(HDXAudioBuffer, WritableBufferOfASharedOneIsAPrivateCopyOfTheSamples)
{
    auto first = numbered(2, 16, false);
    // A time is set so that the copy can be checked for its attributes as well as its samples.
    first->setSampleTime(4800);
    auto second = first->shallowCopy();
    auto writable = second->writableBuffer();
    // The storage has two users, so the call must return another buffer and not `second` itself.
    ASSERT_NE(writable, second);
    EXPECT_NE(writable->storage(), first->storage());
    EXPECT_TRUE(writable->isWritable());
    EXPECT_FALSE(writable->isInterleaved());
    EXPECT_EQ(writable->sampleTime(), 4800);
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t f = 0; f < 16; ++f)
            ASSERT_EQ(sampleAt(*writable, c, f), sampleAt(*first, c, f));
    }
    // Clears the private copy only. The last frame of channel 1 in `first` must still read 2.015.
    writable->zero();
    EXPECT_EQ(sampleAt(*first, 1, 15), 2.015f) << "the shared samples stay as they were";
    auto sole = numbered(1, 4, true);
    // With a single user there is nothing to protect, so the same buffer comes back without a
    // copy.
    EXPECT_EQ(sole->writableBuffer(), sole);
}

TEST(HDXAudioBuffer, FillersAreSharedSilenceUntilSwitchedBack)
{
    auto buffer = numbered(2, 512, true);
    auto sharer = buffer->shallowCopy();
    // Making a filler moves the buffer to shared silence and releases its old samples. That leaves
    // `sharer` as their only user, which is why it becomes writable below.
    buffer->setFiller(true);
    EXPECT_TRUE(buffer->isFiller());
    EXPECT_TRUE(buffer->isOptimizedSilence());
    EXPECT_TRUE(buffer->isSilent());
    EXPECT_FALSE(buffer->isWritable());
    EXPECT_EQ(sampleAt(*sharer, 1, 511), 2.511f) << "the samples were not cleared, only let go";
    EXPECT_TRUE(sharer->isWritable());
    // 2 channels × 512 frames × 4 bytes make 4096 bytes, for which the shared allocator hands out
    // its smallest region. Equal addresses show that the buffer owns no zeros of its own.
    EXPECT_EQ(buffer->storage()->buffer(), HDXSilenceAllocator::shared().allocate(2 * 512 * 4, false));

    // Leaving silence gives the buffer private zeroed storage in the layout it had before, and the
    // filler mark goes with the silence.
    buffer->setOptimizedSilence(false);
    EXPECT_FALSE(buffer->isFiller());
    EXPECT_FALSE(buffer->isOptimizedSilence());
    EXPECT_TRUE(buffer->isWritable());
    EXPECT_TRUE(buffer->isInterleaved());
    EXPECT_TRUE(buffer->isSilent());
    // Writes a sample to show that the new storage really accepts it and that silence is then no
    // longer reported.
    buffer->interleavedSamples()[7] = 0.5f;
    EXPECT_FALSE(buffer->isSilent());
}

TEST(HDXAudioBuffer, OperationsOnSilenceChangeNothingAndDoNotFault)
{
    // Holds audible samples, so a copy or mix that went through would change the target.
    auto source = numbered(2, 64, true);
    struct Row { const char* name; std::function<void(HDXAudioBuffer&)> operation; };
    const Row rows[] = {
        {"zero", [](HDXAudioBuffer& b) { b.zero(); }},
        {"zero a channel", [](HDXAudioBuffer& b) { b.zeroChannel(1); }},
        {"zero to a frame", [](HDXAudioBuffer& b) { b.zeroToFrame(10); }},
        {"zero from a frame", [](HDXAudioBuffer& b) { b.zeroFromFrame(10); }},
        {"gain", [](HDXAudioBuffer& b) { b.applyGain(0.5f); }},
        {"gain on a channel", [](HDXAudioBuffer& b) { b.applyGain(0.5f, 0); }},
        {"copy into it", [&](HDXAudioBuffer& b) { b.copyFromBuffer(*source); }},
        {"mix into it", [&](HDXAudioBuffer& b) { b.mixFromBuffer(*source, 1.0f); }},
        {"mapped mix into it", [&](HDXAudioBuffer& b) {
            std::vector<HDXChannelMappingPtr> map = {HDXChannelMapping::create(1, 1)};
            b.mixFromBuffer(*source, map);
        }},
        {"floats into it", [&](HDXAudioBuffer& b) { b.copyFromInterleavedFloats(source->interleavedSamples()); }},
        {"runs into it", [&](HDXAudioBuffer& b) { b.copyFromIOVecs(source->iovecs()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto silent = HDXAudioBuffer::create(2, 64, 48000, HDXAudioStorageInterleaved | HDXAudioStorageOptimizedSilence);
        // The samples of `silent` lie in the read-only region, so an operation that wrote even a
        // zero would crash the test and not merely fail it.
        row.operation(*silent);
        EXPECT_TRUE(silent->isOptimizedSilence());
        // Looks at the region itself, all 2 × 64 = 128 samples with a threshold of zero, in
        // addition to the buffer's own flag.
        EXPECT_TRUE(HDXCheckSilenceBelowThreshold(silent->storage()->buffer(), 1, 128, 0.0f));
    }
}

TEST(HDXAudioBuffer, DeepCopyOfSilenceIsPrivateZeros)
{
    auto silent = HDXAudioBuffer::create(3, 100, 44100, HDXAudioStorageOptimizedSilence);
    silent->setFiller(true);
    // The run descriptors belong to the buffer, so their flags can be changed even while the
    // samples they point to are read-only.
    silent->iovecs()[2].flags |= 0xABC00000u;
    auto copy = silent->deepCopy();
    // A deep copy turns shared silence into private writable zeros and drops the filler mark. The
    // shallow copy in the last check keeps that mark.
    EXPECT_FALSE(copy->isOptimizedSilence());
    EXPECT_FALSE(copy->isFiller());
    EXPECT_TRUE(copy->isWritable());
    EXPECT_TRUE(copy->isSilent());
    EXPECT_EQ(copy->iovecs()[2].flags & kHDXIOVecOwnerMask, 0xABC00000u) << "owner bits go with the copy";
    EXPECT_TRUE(silent->shallowCopy()->isFiller());
}

TEST(HDXAudioBuffer, LayoutSwitchesKeepSamplesAndOwnerBits)
{
    auto buffer = numbered(3, 5, false);
    // A bit inside the owner mask, which must survive when the runs are rebuilt for another
    // layout.
    buffer->iovecs()[1].flags |= 0x80000u;
    float* const* before = buffer->deinterleavedSamples();
    EXPECT_EQ(before[2][4], 3.004f);
    // Asking for the interleaved pointer converts the buffer when it has the other layout, so a
    // getter call changes state here.
    float* block = buffer->interleavedSamples();
    EXPECT_TRUE(buffer->isInterleaved());
    // Sample (channel 2, frame 4) sits at frame × channels + channel = 4 × 3 + 2 = 14.
    EXPECT_EQ(block[4 * 3 + 2], 3.004f);
    EXPECT_EQ(block[1 * 3 + 0], 1.001f);
    EXPECT_EQ(buffer->iovecs()[1].flags & kHDXIOVecOwnerMask, 0x80000u);
    EXPECT_EQ(buffer->iovecs()[0].flags & kHDXIOVecLayoutMask, kHDXIOVecInterleaved | kHDXIOVecHead | kHDXIOVecSimple | 5);

    // Converts back again, so the samples have gone through both directions before they are
    // compared.
    float* const* after = buffer->deinterleavedSamples();
    EXPECT_FALSE(buffer->isInterleaved());
    EXPECT_EQ(after[2][4], 3.004f);
    // Channel 0 begins exactly at the start of the storage.
    EXPECT_EQ(after[0], buffer->storage()->buffer());
}

TEST(HDXAudioBuffer, ZeroingRespectsFrameBounds)
{
    struct Row { const char* name; std::function<void(HDXAudioBuffer&)> operation; uint32_t firstKept; uint32_t lastKept; };
    // Kept frames are [firstKept, lastKept); frames outside are zero.
    const Row rows[] = {
        {"to frame 3", [](HDXAudioBuffer& b) { b.zeroToFrame(3); }, 3, 8},
        {"to beyond the end", [](HDXAudioBuffer& b) { b.zeroToFrame(100); }, 8, 8},
        {"from frame 5", [](HDXAudioBuffer& b) { b.zeroFromFrame(5); }, 0, 5},
        {"from the frame count", [](HDXAudioBuffer& b) { b.zeroFromFrame(8); }, 0, 8},
    };
    // Both layouts are covered, since a range of frames is one block when interleaved but a
    // separate piece per channel otherwise.
    for (bool interleaved : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (interleaved ? ", interleaved" : ", deinterleaved"));
            auto buffer = numbered(2, 8, interleaved);
            row.operation(*buffer);
            for (uint32_t c = 0; c < 2; ++c) {
                for (uint32_t f = 0; f < 8; ++f) {
                    // The upper bound is exclusive: "to frame 3" keeps frames 3 to 7, and "from
                    // frame 5" keeps 0 to 4. A bound of 100 is cut to the 8 frames present, so
                    // nothing is kept.
                    bool kept = f >= row.firstKept && f < row.lastKept;
                    ASSERT_EQ(sampleAt(*buffer, c, f), kept ? float(c + 1) + float(f) / 1000.0f : 0.0f) << c << "/" << f;
                }
            }
        }
    }
}

TEST(HDXAudioBuffer, GainFollowsTheVolumeCurveBelowUnity)
{
    // A `channel` of -1 selects the overload for the whole buffer. `factor` is what the samples
    // are multiplied by, which is not the scalar itself.
    struct Row { const char* name; float scalar; int channel; float factor; };
    const Row rows[] = {
        {"unity is bit-identical", 1.0f, -1, 1.0f},
        {"0.9995 counts as unity", 0.9995f, -1, 1.0f},
        {"half", 0.5f, -1, HDXConvertScalarToGain(0.5f)},
        {"half on channel 1 only", 0.5f, 1, HDXConvertScalarToGain(0.5f)},
        {"channel out of range changes nothing", 0.5f, 2, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto buffer = numbered(2, 32, true);
        if (row.channel < 0)
            buffer->applyGain(row.scalar);
        else
            buffer->applyGain(row.scalar, uint32_t(row.channel));
        for (uint32_t c = 0; c < 2; ++c) {
            // Channels the row does not address must keep their samples exactly, hence the factor
            // 1.
            float factor = (row.channel < 0 || uint32_t(row.channel) == c) ? row.factor : 1.0f;
            for (uint32_t f = 0; f < 32; ++f)
                ASSERT_EQ(sampleAt(*buffer, c, f), (float(c + 1) + float(f) / 1000.0f) * factor);
        }
    }
    // Pins the curve at one point: a scalar of 0.5 gives a gain of about 0.25, not 0.5.
    EXPECT_NEAR(HDXConvertScalarToGain(0.5f), 0.2505f, 0.0005f);
}

TEST(HDXAudioBuffer, CopiesAndMixesNeedAgreeingShapes)
{
    // Whole-buffer operations need equal channel counts, frame counts and rates. Mapped mixes name
    // their channels, so they need only the last two; the row with three channels shows the
    // difference.
    struct Row { const char* name; uint32_t channels; uint32_t frames; double rate; bool wholeAgrees; bool mappedAgrees; };
    const Row rows[] = {
        {"same shape", 2, 16, 48000, true, true},
        {"another rate", 2, 16, 44100, false, false},
        {"another channel count", 3, 16, 48000, false, true},
        {"another frame count", 2, 15, 48000, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = numbered(2, 16, true);
        // The target starts zeroed and uses the other layout, so a refused copy reads as 0 and an
        // accepted one also proves the conversion.
        auto copyTarget = HDXAudioBuffer::create(row.channels, row.frames, row.rate, false, true);
        source->copyToBuffer(*copyTarget);
        EXPECT_EQ(sampleAt(*copyTarget, 1, 3), row.wholeAgrees ? 2.003f : 0.0f);

        auto mixTarget = HDXAudioBuffer::create(row.channels, row.frames, row.rate, false, true);
        // The mix returns the buffer for chaining. Mixing twice shows that samples are added and
        // not replaced: 2.003 + 2.003 = 4.006.
        mixTarget->mixFromBuffer(*source, 1.0f).mixFromBuffer(*source, 1.0f);
        EXPECT_FLOAT_EQ(sampleAt(*mixTarget, 1, 3), row.wholeAgrees ? 4.006f : 0.0f);

        auto mappedTarget = HDXAudioBuffer::create(row.channels, row.frames, row.rate, false, true);
        // Channel numbers in a mapping start at 1, so the first entry takes source index 0 to
        // target index 1 at half volume. Target 7 exists in none of the rows, and the third entry
        // names its source by a label and not a number.
        std::vector<HDXChannelMappingPtr> map = {HDXChannelMapping::create(1, 2, 0.5f), HDXChannelMapping::create(2, 7),
            HDXChannelMapping::create(HDXChannelLeft, 1)};
        source->mixToBuffer(*mappedTarget, map);
        EXPECT_FLOAT_EQ(sampleAt(*mappedTarget, 1, 3), row.mappedAgrees ? 1.003f * HDXConvertScalarToGain(0.5f) : 0.0f);
        // The named mapping points at target channel 1, index 0, so a sample there would show that
        // it had been applied.
        EXPECT_EQ(sampleAt(*mappedTarget, 0, 3), 0.0f) << "out-of-range and named mappings are skipped";
    }
}

TEST(HDXAudioBuffer, CopiesBetweenLayoutsAndCallerArrays)
{
    auto interleaved = numbered(2, 300, true);
    auto deinterleaved = HDXAudioBuffer::create(2, 300, 48000, false, false);
    deinterleaved->copyFromBuffer(*interleaved);
    EXPECT_EQ(sampleAt(*deinterleaved, 1, 299), 2.299f);

    std::vector<float> floats(600);
    deinterleaved->copyToInterleavedFloats(floats.data());
    // Frame 299 of channel 1 is the last float of the array, index 599.
    EXPECT_EQ(floats[2 * 299 + 1], 2.299f);
    std::vector<float> left(300), right(300);
    float* channels[] = {left.data(), right.data()};
    interleaved->copyToDeinterleavedFloats(channels);
    EXPECT_EQ(right[299], 2.299f);

    auto back = HDXAudioBuffer::create(2, 300, 48000, true, true);
    back->copyFromDeinterleavedFloats(channels);
    EXPECT_EQ(back->interleavedSamples()[2 * 299 + 1], 2.299f);
    std::vector<float> out(600);
    // Two runs over one array, starting at its first and second float and each stepping by 2.
    // Filling them rebuilds the interleaved order.
    HDXIOVec runs[] = {{out.data(), 2, 0}, {out.data() + 1, 2, 0}};
    back->copyToIOVecs(runs);
    // Compares all 600 floats after a trip through separate channels and back, so every step in
    // between has to be lossless.
    EXPECT_EQ(out, floats);
}

TEST(HDXAudioBuffer, SilenceTestsUseTheLayoutAndThreshold)
{
    // `strict` is the answer when only exact zeros count as silence, `loose` the answer when tiny
    // values are tolerated; 1e-7 falls between the two.
    struct Row { const char* name; float value; bool strict; bool loose; };
    const Row rows[] = {
        {"zeros", 0.0f, true, true},
        {"1e-7", 1e-7f, false, true},
        {"audible", 0.01f, false, false},
    };
    for (bool interleaved : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (interleaved ? ", interleaved" : ", deinterleaved"));
            auto buffer = HDXAudioBuffer::create(2, 100, 48000, interleaved, true);
            HDXIOVec& run = buffer->iovecs()[1];
            // A single sample in the middle of channel 1 decides the result. Its position uses the
            // stride, so it is frame 37 in both layouts, and channel 0 must stay silent.
            run.samples[37 * run.stride] = row.value;
            EXPECT_EQ(buffer->isSilent(), row.strict);
            EXPECT_EQ(buffer->isSilentStrict(false), row.loose);
            EXPECT_TRUE(buffer->isChannelSilent(0));
            EXPECT_EQ(buffer->isChannelSilent(1), row.strict);
            EXPECT_EQ(buffer->isChannelSilent(1, false), row.loose);
        }
    }
    auto loud = numbered(2, 8, true);
    EXPECT_TRUE(loud->isChannelSilent(2)) << "a channel out of range answers true";
}

TEST(HDXAudioBuffer, TimesLiveInTheAttributes)
{
    auto buffer = numbered(1, 4, true);
    EXPECT_EQ(buffer->absoluteTime(), 0u);
    // Too large for a signed 64-bit integer and not exact as a double, so it comes back unchanged
    // only if it is kept as an unsigned 64-bit number.
    buffer->setAbsoluteTime(UINT64_MAX - 5);
    buffer->setSampleTime(-480);
    buffer->setAttribute(platform::foundation::Value("x"), "caller");
    EXPECT_EQ(buffer->absoluteTime(), UINT64_MAX - 5);
    EXPECT_EQ(buffer->sampleTime(), -480);
    // The shallow copy carries the caller's own attributes along, not just the times.
    EXPECT_EQ(buffer->shallowCopy()->attributeForKey("caller"), platform::foundation::Value("x"));

    // Setting a null value acts as a removal: the time reads as 0 again, as it did before it was
    // set.
    buffer->setAttribute(platform::foundation::Value(), HDXAudioBuffer::kAbsoluteTimeKey);
    EXPECT_EQ(buffer->absoluteTime(), 0u);
    EXPECT_TRUE(buffer->attributeForKey(HDXAudioBuffer::kAbsoluteTimeKey).isNull());
    buffer->removeObjectForKey(HDXAudioBuffer::kSampleTimeKey);
    EXPECT_EQ(buffer->sampleTime(), 0);
}

TEST(HDXAudioBuffer, AZeroChannelRequestGetsOneChannel)
{
    auto buffer = HDXAudioBuffer::create(0, 16, 48000, true, true);
    // Zero channels are raised to one, so the buffer still has a run and samples to look at.
    EXPECT_EQ(buffer->channelCount(), 1u);
    EXPECT_TRUE(buffer->isSilent());
    std::string text = buffer->description();
    EXPECT_NE(text.find(", 1ch, 16@48kHz>"), std::string::npos) << text;
}

TEST(HDXAudioStorageDeathTest, ReferenceCountMisuseStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A new storage has no users, so a first change of -1 would take the count below zero.
    EXPECT_DEATH(HDXAudioStorage::create(1, 1, 48000, 0)->modifyReferenceCount(-1), "reference count");
    EXPECT_DEATH(HDXAudioStorage::create(1, 1, 48000, 0)->modifyReferenceCount(2), "change by one");
    // One user is still registered when the last pointer goes away, which must stop the process
    // and not free samples in use.
    EXPECT_DEATH({
        auto storage = HDXAudioStorage::create(1, 1, 48000, 0);
        storage->modifyReferenceCount(1);
        storage.reset();
    }, "outlives");
}

TEST(HDXAudioBuffer, FailedChecksLogTheirLineAndChangeNothing)
{
    // `prefix` ends right after the file name and colon, so the line number in the message may
    // change freely. `values` is matched against the end of the text.
    struct Row { const char* name; std::function<void(HDXAudioBuffer&, HDXAudioBuffer&)> operation; const char* prefix; const char* values; };
    // The first buffer is 2ch 16@48kHz and filled; the second is the row's target.
    const Row rows[] = {
        {"copy at another rate", [](HDXAudioBuffer& a, HDXAudioBuffer& b) { a.copyToBuffer(b); },
            "Check failed: [self isEqualCFS:buffer]  Samples/HDXAudioBuffer.cpp:", "  2ch, 16@48kHz == 2ch, 16@44.1kHz\n"},
        {"gain mix at another rate", [](HDXAudioBuffer& a, HDXAudioBuffer& b) { b.mixFromBuffer(a, 0.5f); },
            "Check failed: [self isEqualCFS:buffer]  Samples/HDXAudioBuffer.cpp:", "  2ch, 16@44.1kHz == 2ch, 16@48kHz\n"},
        {"mapped mix at another rate", [](HDXAudioBuffer& a, HDXAudioBuffer& b) {
            // The single mapping is valid for both buffers, so the rates are all that can make
            // this mix fail.
            std::vector<HDXChannelMappingPtr> map = {HDXChannelMapping::create(1, 1)};
            a.mixToBuffer(b, map);
        }, "Check failed: (_frameCount == [buffer frameCount]) && (_sampleRate == [buffer sampleRate])  Samples/HDXAudioBuffer.cpp:",
            "  16@48kHz == 16@44.1kHz\n"},
        {"zero a channel out of range", [](HDXAudioBuffer&, HDXAudioBuffer& b) { b.zeroChannel(2); },
            "Check failed: chdex < _channelCount  Samples/HDXAudioBuffer.cpp:", "  2 < 2\n"},
        {"channel gain out of range", [](HDXAudioBuffer&, HDXAudioBuffer& b) { b.applyGain(0.5f, 7); },
            "Check failed: chdex < _channelCount  Samples/HDXAudioBuffer.cpp:", "  7 < 2\n"},
        {"silence test out of range", [](HDXAudioBuffer&, HDXAudioBuffer& b) { EXPECT_TRUE(b.isChannelSilent(2, false)); },
            "Check failed: chdex < _channelCount  Samples/HDXAudioBuffer.cpp:", "  2 < 2\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = numbered(2, 16, true);
        // Two channels at 44.1 kHz against a source at 48 kHz: the copy and mix rows fail on the
        // rate, the others on channel numbers 2 and 7.
        auto target = numbered(2, 16, false, 44100);
        // Starts after both buffers have been made, so that the single expected record can come
        // only from the operation.
        ZLLogCapture capture;
        row.operation(*source, *target);
        std::vector<ZLLogCapture::Record> records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, 4);
        const std::string& text = records[0].text;
        // `rfind` with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind(row.prefix, 0), 0u) << text;
        std::string values = row.values;
        // The size is compared first because the unsigned subtraction would wrap around on a text
        // shorter than `values`.
        EXPECT_TRUE(text.size() > values.size() && text.compare(text.size() - values.size(), values.size(), values) == 0) << text;
        // A failed check must leave the target as it was filled, not partly written or cleared.
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t f = 0; f < 16; ++f)
                ASSERT_EQ(sampleAt(*target, c, f), float(c + 1) + float(f) / 1000.0f);
        }
    }
}
