// TNProxyPlayerProgram: the proxy player helper's start-up and its exit statuses.
#include "TNProxyPlayerProgram.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unistd.h>

#include "HDXAudioBuffer.h"
#include "HDXDevice.h"
#include "HDXDispatchQueue.h"
#include "HDXSessionRunner.h"
#include "TNAudioPlayer.h"
#include "TNProxyPlayerLaunchConfig.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/ProcessExitWatch.h"

namespace {

// Builds the helper's audio chain from its launch argument and starts it. TNProxyPlayerStart reads
// the configuration, arranges to end with the parent process, then links a receiver node to a
// callback sink in one graph. While the graph runs, the sink passes each block to PlayerFeed,
// which copies it into a ready-made buffer and gives that to the player. Frame count, rate and
// channel count come from the same configuration throughout, so the parts agree on them. A failed
// step returns its own exit status at once.
constexpr double kReceiverLeadout = 5.0;
// The graph hands its nodes at most this many frames at a time.
constexpr uint32_t kGraphSlice = 4096;

// Buffers made at start-up for each size a callback can bring, so that the
// real-time callback only copies.
class PlayerFeed {
public:
    // A cycle longer than a slice arrives as full slices and a remainder. For 10000 frames that is
    // 4096, 4096 and 1808, so buffers of 4096 and 1808 are made; 512 needs just one of 512, and
    // 8192 just one of 4096.
    PlayerFeed(std::shared_ptr<TNAudioPlayer> player, uint32_t channels, uint32_t frameCount, double rate)
        : m_player(std::move(player)), m_channels(channels)
    {
        const uint32_t whole = std::min(frameCount, kGraphSlice);
        m_buffers[0] = HDXAudioBuffer::create(channels, whole, rate, false, true);
        if (frameCount > kGraphSlice && frameCount % kGraphSlice != 0)
            m_buffers[1] = HDXAudioBuffer::create(channels, frameCount % kGraphSlice, rate, false, true);
    }

    // Real-time.
    void feed(const float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
    {
        // The buffer is picked by exact frame count. A block that matches neither size is dropped,
        // since making a buffer here would allocate on the real-time thread.
        for (const auto& buffer : m_buffers) {
            if (!buffer || buffer->frameCount() != frames)
                continue;
            // The whole-buffer copy is used only when the callback brings at least as many
            // channels as the buffer was made with.
            if (channelCount >= m_channels) {
                buffer->copyFromDeinterleavedFloats(channels);
            } else {
                // Buffers are reused, so the channels the callback does not bring would otherwise
                // repeat an earlier block. With two channels made and one brought, the first is
                // copied and the second stays silent.
                buffer->zero();
                float* const* own = buffer->deinterleavedSamples();
                for (uint32_t c = 0; c < channelCount; ++c)
                    std::copy(channels[c], channels[c] + frames, own[c]);
            }
            m_player->process(*buffer);
            return;
        }
    }

private:
    const std::shared_ptr<TNAudioPlayer> m_player;
    const uint32_t m_channels;
    // The second slot stays null when a cycle leaves no remainder, hence the null test in feed().
    std::array<std::shared_ptr<HDXAudioBuffer>, 2> m_buffers;
};

// Program-wide, kept until the process ends; never released.
struct Program {
    std::shared_ptr<platform::system::ProcessExitWatch> parentWatch;
    std::shared_ptr<HDXDispatchQueue> queue;
    std::shared_ptr<WLGraph> graph;
    std::shared_ptr<WLReceiverNode> receiver;
    std::shared_ptr<TNAudioPlayer> player;
    std::shared_ptr<PlayerFeed> feed;
    std::shared_ptr<WLCallBackNode> sink;
    std::shared_ptr<WLHDXGraphRunner> runner;
};

} // namespace

int TNProxyPlayerStart(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return kTNProxyPlayerExitBadLaunch;
    auto decoded = TNProxyPlayerLaunchConfig::fromArgument(arguments[1]);
    if (!decoded)
        return kTNProxyPlayerExitBadLaunch;
    const TNProxyPlayerLaunchConfig& config = decoded.value();

    auto* program = new Program();
    // An id below 2, such as the default 0, means no parent is watched, and the helper then does
    // not end by itself with its starter.
    if (config.parentProcessID >= 2) {
        // Set up before any audio object, so a failed watch leaves nothing to undo. _exit ends the
        // process at once, without exit handlers or static destructors running beside live audio
        // threads.
        auto watch = platform::system::ProcessExitWatch::create(config.parentProcessID, platform::dispatch::Queue::main(),
            [] { ::_exit(kTNProxyPlayerExitParentExited); });
        if (!watch)
            return kTNProxyPlayerExitParentWatchFailed;
        program->parentWatch = watch.value();
    }

    program->queue = HDXDispatchQueue::initWithName(std::string("TNProxyPlayer"));
    // Being refused real-time scheduling is normal for a user's process; the queue then runs at its usual priority.
    program->queue->setRealTime();

    program->graph = WLGraph::create();
    program->graph->setUID(config.graphUID);
    program->graph->setFrameCount(config.frameCount);
    program->graph->setSampleRate(config.sampleRate);
    program->graph->setChannelCount(config.channelCount);
    program->graph->setOnDemand(true);

    program->receiver = std::make_shared<WLReceiverNode>();
    program->receiver->setChannelCount(config.channelCount);
    // The parameter is set only once the UID has been accepted; either refusal gives the same
    // status.
    if (!program->receiver->setUID(config.receiverNodeUID)
        || !program->receiver->setParameter("leadout", platform::foundation::Value(kReceiverLeadout)))
        return kTNProxyPlayerExitGraphRefused;

    // The device description came with the argument, so a failed conversion and a null device both
    // count as a bad launch.
    auto device = config.playerDevice.toHDXDevice();
    if (!device || !device.value())
        return kTNProxyPlayerExitBadLaunch;

    program->player = std::make_shared<TNAudioPlayer>(device.value(), config.channelCount, config.frameCount, config.sampleRate);
    // A constructor returns no status, so the missing device node is what shows that the player
    // could not be set up.
    if (!program->player->deviceNode())
        return kTNProxyPlayerExitPlayerFailed;
    program->feed = std::make_shared<PlayerFeed>(program->player, config.channelCount, config.frameCount, config.sampleRate);

    WLCallBackNodeCallBacks callbacks;
    // The lambda holds a plain pointer, so the feed must outlive the sink's last callback; the
    // never-released Program sees to that.
    callbacks.simpleInput = [feed = program->feed.get()](const float* const* channels, uint32_t channelCount, uint32_t frames) {
        feed->feed(channels, channelCount, frames);
    };
    program->sink = std::make_shared<WLCallBackNode>(std::move(callbacks));
    program->sink->setChannelCount(config.channelCount);
    if (!program->sink->setUID(config.sinkNodeUID))
        return kTNProxyPlayerExitGraphRefused;

    // Both nodes join the graph before the link that names them.
    if (!program->graph->addNode(program->receiver) || !program->graph->addNode(program->sink)
        || !program->graph->addLinkFromOutput(program->receiver, program->sink))
        return kTNProxyPlayerExitGraphRefused;

    program->runner = WLHDXGraphRunner::initWithQueue(program->queue);
    // The runner's cycle is the graph's: its timer runs at the graph's size and rate while no device drives it.
    program->runner->sessionRunner()->setFrameCount(config.frameCount);
    program->runner->sessionRunner()->setSampleRate(config.sampleRate);
    program->graph->setRunner(program->runner);
    // Starting comes last, once nodes, link and runner are in place, because callbacks may arrive
    // from here on.
    if (!program->graph->start().ok())
        return kTNProxyPlayerExitGraphDidNotStart;
    // The local pointer goes away but the Program it names does not, so audio carries on after
    // this function returns.
    return kTNProxyPlayerRunning;
}
