// FileEventsTests: changes below watched folders gathered for the latency, new folders watched, missing roots awaited.
#include "platform/System/FileEvents.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using platform::system::FileEvent;
using platform::system::FileEventStream;

namespace {

class FileEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "file-events.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        if (m_stream)
            m_stream->stop();
        m_world.runUntilIdle();
        std::filesystem::remove_all(m_root);
    }

    void watch(std::vector<std::string> paths)
    {
        auto stream = FileEventStream::create(std::move(paths), 100ms, m_queue,
            [this](const std::vector<FileEvent>& events) { m_batches.push_back(events); });
        ASSERT_TRUE(stream.ok());
        m_stream = stream.value();
        m_stream->start();
    }
    // Waits for the (real) changes to be read, letting each latency pass,
    // until every path has been handed over.
    void settle(std::vector<std::filesystem::path> paths)
    {
        auto seen = [&] {
            for (const auto& path : paths)
                if (!sawPath(path.string()))
                    return false;
            return true;
        };
        while (!seen()) {
            m_world.runUntil([&] { return m_stream->pendingCount() > 0; });
            m_world.advance(100ms);
        }
    }
    static void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }
    bool sawPath(const std::string& path) const
    {
        for (const auto& batch : m_batches)
            for (const auto& event : batch)
                if (event.path == path)
                    return true;
        return false;
    }

    platform::testing::World m_world;
    std::shared_ptr<platform::dispatch::Queue> m_queue = platform::dispatch::Queue::createSerial("test.fsevents");
    std::filesystem::path m_root;
    std::shared_ptr<FileEventStream> m_stream;
    std::vector<std::vector<FileEvent>> m_batches;
};

} // namespace

TEST_F(FileEventsTest, ChangesWithinTheLatencyArriveTogether)
{
    watch({m_root.string()});
    touch(m_root / "a");  // Made, then written: two changes.
    m_world.runUntil([&] { return m_stream->pendingCount() >= 2; });
    touch(m_root / "b");
    m_world.runUntil([&] { return m_stream->pendingCount() >= 4; });
    m_world.advance(99ms);
    EXPECT_TRUE(m_batches.empty());
    m_world.advance(1ms);
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_TRUE(sawPath((m_root / "a").string()));
    EXPECT_TRUE(sawPath((m_root / "b").string()));
    EXPECT_TRUE(m_batches[0][0].flags & FileEvent::IsFile);
}

TEST_F(FileEventsTest, AFolderMadeLaterIsWatchedToo)
{
    std::filesystem::create_directories(m_root / "old" / "deep");
    watch({m_root.string()});
    EXPECT_EQ(m_stream->watchCount(), 3u);

    std::filesystem::create_directory(m_root / "Plug.component");
    settle({m_root / "Plug.component"});
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_TRUE(m_batches[0][0].flags & FileEvent::IsDirectory);
    EXPECT_TRUE(m_batches[0][0].flags & FileEvent::Created);

    touch(m_root / "Plug.component" / "manifest.ttl");
    touch(m_root / "old" / "deep" / "x");
    settle({m_root / "Plug.component" / "manifest.ttl", m_root / "old" / "deep" / "x"});

    m_batches.clear();
    std::filesystem::remove_all(m_root / "Plug.component");
    settle({m_root / "Plug.component"});
}

TEST_F(FileEventsTest, AMissingFolderIsAwaited)
{
    std::filesystem::path components = m_root / "Library" / "Audio" / "Components";
    watch({components.string()});
    touch(m_root / "unrelated");
    std::filesystem::create_directories(components);
    settle({components});
    EXPECT_FALSE(sawPath((m_root / "unrelated").string()));

    touch(components / "unit");
    settle({components / "unit"});
}
