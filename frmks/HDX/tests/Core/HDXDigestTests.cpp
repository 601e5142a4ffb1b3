// HDXDigestTests: the FIPS 180-4 test vectors, fed whole and in pieces.
#include "HDXDigest.h"

#include "NSString+HDX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

// The span only points into the text and copies nothing, so the characters must outlive it; the
// literals used here do, and a substr of a string_view points into the same storage.
std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(HDXDigest, KnownVectors)
{
    struct Row { const char* name; HDXDigest::Algorithm algorithm; std::string_view input; const char* hex; };
    const Row rows[] = {
        {"sha1 empty", HDXDigest::Algorithm::SHA1, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"sha1 abc", HDXDigest::Algorithm::SHA1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"sha256 empty", HDXDigest::Algorithm::SHA256, "",
            "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"sha256 abc", HDXDigest::Algorithm::SHA256, "abc",
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXDigest whole(row.algorithm);
        whole.update(bytesOf(row.input));
        EXPECT_EQ(initWithHexBytes(whole.finish()), row.hex);

        HDXDigest pieces(row.algorithm);
        // One update per byte, so "abc" takes three calls and must end in the same digest as the
        // single call above. For the empty rows the loop body doesn't run.
        for (size_t i = 0; i < row.input.size(); ++i)
            pieces.update(bytesOf(row.input.substr(i, 1)));
        // An update without bytes must not disturb what was fed before; in the empty rows it is
        // the sole update before finish.
        pieces.update({});
        EXPECT_EQ(initWithHexBytes(pieces.finish()), row.hex);
    }
}

TEST(HDXDigest, AThreadHashingWhileTheProcessExitsKeepsWorking)
{
    // A queue's last work item may still sign a state while the process runs
    // its exit handlers; the library's own must not take its tables away.
    EXPECT_EXIT(
        {
            std::atomic<bool> hashing = false;
            std::thread([&hashing] {
                // The loop has no end, so the thread is still hashing while exit handlers run;
                // that is also why it is detached, as a join would not return.
                for (;;) {
                    HDXDigest digest(HDXDigest::Algorithm::SHA256);
                    digest.update(bytesOf("abc"));
                    (void)digest.finish();
                    // Set only after a full digest, so exit starts once hashing has worked at
                    // least once. The captured reference stays valid because std::exit does not
                    // destroy the locals of the calling block.
                    hashing = true;
                }
            }).detach();
            while (!hashing)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
