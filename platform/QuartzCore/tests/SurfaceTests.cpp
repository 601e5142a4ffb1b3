// SurfaceTests: frames through the seqlock, the reader's bounds against the file, and lookups by context id.
#include "platform/QuartzCore/Context.h"
#include "platform/QuartzCore/Surface.h"
#include "platform/QuartzCore/SurfaceDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace platform::quartz;

namespace {

// Passes frames from a SurfaceWriter to a SurfaceReader through one shared file, and hands that
// file out by context id. The frame test publishes, reads back, and then maps the control page a
// second time to damage it between readings; the reader must answer from the last frame it
// accepted. The next test offers files that must be refused on opening. The directory test
// publishes a descriptor under a context's id and looks it up as different processes and users,
// until it is withdrawn.
void fill(uint8_t* rows, uint32_t stride, uint32_t width, uint32_t height, uint32_t color)
{
    // Rows are a stride apart, which may be more than width * 4, so the row start comes from the
    // stride. The cast makes the product size_t before it is added to the pointer.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(rows + size_t(y) * stride + x * 4, &color, 4);
}

std::unique_ptr<SurfaceReader> readerOf(const SurfaceWriter& writer)
{
    // The writer goes on using its own descriptor, so the reader gets a duplicate, which refers to
    // the same open file.
    auto reader = SurfaceReader::open(::fcntl(writer.fd(), F_DUPFD_CLOEXEC, 0));
    EXPECT_TRUE(reader);
    return reader ? std::move(*reader) : nullptr;
}

} // namespace

TEST(Surface, TheReaderSeesEachPublishedFrameAndKeepsTheLastGoodOne)
{
    // 64 by 32 is the capacity, not the size of a frame: the first frame is smaller, the second
    // fills it, and one 65 wide is refused.
    auto writer = SurfaceWriter::create(7, 64, 32);
    ASSERT_TRUE(writer);
    auto reader = readerOf(**writer);
    EXPECT_EQ(reader->readFrame(), nullptr) << "nothing before the first frame";

    ASSERT_TRUE((*writer)->publish(40, 20, 200, 0, [](uint8_t* rows, uint32_t stride) {
        fill(rows, stride, 40, 20, 0xFF00FF00);
    }));
    const SurfaceFrame* frame = reader->readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 40u);
    // The last pixel of the last row, which comes out right only if writer and reader agree on
    // stride and size.
    EXPECT_EQ(frame->pixel(39, 19), 0xFF00FF00u);
    EXPECT_EQ(frame->scale, 200u);

    ASSERT_TRUE((*writer)->publish(64, 32, 200, 9, [](uint8_t* rows, uint32_t stride) {
        fill(rows, stride, 64, 32, 0xFFFF0000);
    }));
    frame = reader->readFrame();
    EXPECT_EQ(frame->pixel(63, 31), 0xFFFF0000u);
    // The fourth argument of publish() travels with its frame.
    EXPECT_EQ(frame->fenceSatisfied, 9u);
    EXPECT_FALSE((*writer)->publish(65, 32, 100, 0, [](uint8_t*, uint32_t) { })) << "past the capacity";

    // Another process's damage to the page: the frame before it stays.
    auto* page = static_cast<SurfaceControlPage*>(::mmap(nullptr, kSurfaceControlPageSize, PROT_READ | PROT_WRITE,
        MAP_SHARED, (*writer)->fd(), 0));
    ASSERT_NE(page, MAP_FAILED);
    struct Damage { const char* name; std::function<void(SurfaceControlPage&)> apply; };
    // One entry for each thing the reader must check before it copies pixels. In a seqlock an odd
    // count means a write is under way, so one added to a settled count looks like a writer that
    // never finished.
    const Damage damages[] = {
        {"a torn page", [](SurfaceControlPage& p) { p.sequence.fetch_add(1); }},
        {"a front buffer out of range", [](SurfaceControlPage& p) { p.front = 7; }},
        {"a stride too small", [](SurfaceControlPage& p) { p.buffers[p.front].stride = 4; }},
        {"a buffer past the end", [](SurfaceControlPage& p) { p.buffers[p.front].offset = 1ull << 40; }},
        {"a height past the end", [](SurfaceControlPage& p) { p.buffers[p.front].height = kSurfaceMaxSide; }},
        {"a wrong magic", [](SurfaceControlPage& p) { p.magic = 0; }},
    };
    std::array<uint8_t, sizeof(SurfaceControlPage)> saved;
    std::memcpy(saved.data(), static_cast<const void*>(page), saved.size());
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Starting from the saved page keeps the damages apart, so a refusal is due to this entry
        // alone.
        std::memcpy(static_cast<void*>(page), saved.data(), saved.size());
        page->buffers[page->front].frameSequence += 100; // a "new" frame, which must be checked
        // Applied after the new frame number is set, because that line indexes the buffers by
        // front, which one of the damages sets to 7.
        damage.apply(*page);
        const uint64_t refusedBefore = reader->refusedReadings();
        frame = reader->readFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(frame->width, 64u);
        // Only growth is asked for, which leaves open how often one call to readFrame() tries.
        EXPECT_GT(reader->refusedReadings(), refusedBefore);
    }
    ::munmap(page, kSurfaceControlPageSize);
}

TEST(Surface, AFileThatCanStillShrinkIsNoSurface)
{
    // Without MFD_ALLOW_SEALING a memfd can never be sealed against shrinking. Touching a mapped
    // page past a shortened file's end raises SIGBUS, so such a file is refused although its three
    // pages are long enough.
    int fd = ::memfd_create("plain", MFD_CLOEXEC);
    ASSERT_EQ(::ftruncate(fd, 3 * kSurfaceControlPageSize), 0);
    EXPECT_FALSE(SurfaceReader::open(fd));
    // This one could be sealed but has not been, and 16 bytes cannot hold a control page.
    int tiny = ::memfd_create("tiny", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(::ftruncate(tiny, 16), 0);
    EXPECT_FALSE(SurfaceReader::open(tiny));
}

TEST(SurfaceDirectory, HandsASurfaceOnlyToItsUsersAdmittedHost)
{
    auto context = Context::create();
    auto writer = SurfaceWriter::create(context->contextId(), 8, 8);
    ASSERT_TRUE(writer);
    SurfaceDirectory::publish(context->contextId(), (*writer)->fd());
    struct Row { const char* name; uint32_t id; pid_t pid; uid_t uid; std::optional<pid_t> restriction; bool found; };
    const uid_t me = ::geteuid();
    // The pids are only compared with the restriction; no process with such a number has to exist.
    const Row rows[] = {
        {"the owner's user", context->contextId(), 4242, me, std::nullopt, true},
        {"another user", context->contextId(), 4242, me + 1, std::nullopt, false},
        {"the restricted host", context->contextId(), 4242, me, 4242, true},
        {"another host once restricted", context->contextId(), 4243, me, 4242, false},
        {"context 0", 0, 4242, me, std::nullopt, false},
        {"an unknown context", 0xFFFFFFF0u, 4242, me, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set for each row, since a restriction stays on the context until it is replaced; nullopt
        // lifts it.
        context->setRestrictedHostProcessId(row.restriction);
        // A successful lookup yields a descriptor that the caller has to close.
        auto fd = SurfaceDirectory::lookUp(row.id, row.pid, row.uid);
        EXPECT_EQ(fd.ok(), row.found);
        if (fd)
            ::close(*fd);
    }
    SurfaceDirectory::withdraw(context->contextId());
    // Lifted so that the refusal below can come only from the withdrawal, whatever row the table
    // ends with.
    context->setRestrictedHostProcessId(std::nullopt);
    EXPECT_FALSE(SurfaceDirectory::lookUp(context->contextId(), 1, me)) << "withdrawn";
}
