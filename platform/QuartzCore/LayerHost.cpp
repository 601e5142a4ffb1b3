// platform::quartz::LayerHost: the hosted context's tree, or another process's front buffer, drawn into the host's
// bounds.
#include "platform/QuartzCore/LayerHost.h"

#include "platform/QuartzCore/Context.h"
#include "platform/QuartzCore/Surface.h"
#include "platform/QuartzCore/SurfaceServer.h"

#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::quartz {

// The other process's surface: its reader, which file it reads, and the newest frame as a picture.
struct LayerHost::Remote {
    // Owns the mapping of the surface file. It is replaced only when a lookup yields a different
    // file that opens.
    std::unique_ptr<SurfaceReader> reader;
    // Device and inode together tell whether a newly received descriptor leads to the file already
    // mapped; the descriptor's number says nothing about that.
    dev_t device = 0;
    ino_t inode = 0;
    // The frameSequence of the frame held in picture, so that an unchanged frame is not copied
    // again on each draw.
    uint64_t shownSequence = 0;
    std::optional<graphics::Bitmap> picture;
    CGSize pointSize {};
};

namespace {

// Atomic because classExists() may be called from any thread.
std::atomic<bool> s_classExists {true};

} // namespace

std::shared_ptr<LayerHost> LayerHost::create()
{
    // The flag is consulted only here, at creation, so hosts made before a withdrawal go on
    // drawing.
    if (!classExists())
        return nullptr;
    return std::make_shared<LayerHost>(PassKey{});
}

bool LayerHost::classExists()
{
    return s_classExists.load();
}

void LayerHost::withdrawClass()
{
    s_classExists.store(false);
}

void LayerHost::offerClass()
{
    s_classExists.store(true);
}

LayerHost::LayerHost(PassKey key) : Layer(key) { }

LayerHost::~LayerHost() = default;

// Setting the id it already has keeps the remote state and its last frame. A different id drops
// both, so no frame of the former context can show under the new one.
void LayerHost::setContextId(uint32_t contextId)
{
    if (contextId != m_contextId)
        m_remote.reset();
    m_contextId = contextId;
}

// Null has two meanings here: no context of this process has the id, or one has it but does not
// admit this process as a host. drawOwnContents() must tell them apart.
std::shared_ptr<Context> LayerHost::hostedContext() const
{
    auto context = Context::withId(m_contextId);
    if (!context || !context->admitsHost(::getpid()))
        return nullptr;
    return context;
}

std::optional<CGSize> LayerHost::remoteFrameSize() const
{
    if (!m_remote || !m_remote->picture)
        return std::nullopt;
    return m_remote->pointSize;
}

void LayerHost::drawOwnContents(graphics::DrawingContext& context) const
{
    Layer::drawOwnContents(context);
    if (m_contextId == 0)
        return;
    // A context whose tree holds a host of itself would draw for ever.
    static thread_local int depth = 0;
    // Nested hosts render on the same thread and so share the counter: hosts entered at depth 0 to
    // 7 draw their tree, and one entered at depth 8 draws only its own layer contents.
    constexpr int kMaxHostingDepth = 8;
    auto hosted = hostedContext();
    if (!hosted) {
        // Looked up again because a context that refuses this host also gives null above. Only an
        // id unknown in this process may go on to the surface server.
        if (!Context::withId(m_contextId))
            drawRemote(context);
        return;
    }
    if (!hosted->layer() || depth >= kMaxHostingDepth)
        return;
    ++depth;
    const Layer& tree = *hosted->layer();
    // Without a shown part the tree's frame is used. A frame at (10, 20) of 100 by 50 in bounds of
    // 200 by 100 gives a scale of 2 both ways and a shift of (-10, -20), counted in the tree's
    // points because the scale is set first.
    const CGRect part = m_shownPart.value_or(CGRectMake(tree.frame().origin.x, tree.frame().origin.y,
        tree.frame().size.width, tree.frame().size.height));
    context.save();
    if (part.size.width > 0 && part.size.height > 0)
        context.scale(bounds().size.width / part.size.width, bounds().size.height / part.size.height);
    // The tree draws at its own origin: its frame places it in its own context, not in the host.
    context.translate(-part.origin.x, -part.origin.y);
    tree.render(context);
    context.restore();
    // Must match the increment above, or later draws on this thread would reach the limit too
    // early.
    --depth;
}

// Works in three steps: find the surface file, copy its newest frame into a picture if it changed,
// draw the picture. A failure in the first two leaves the earlier picture in place. The method is
// const, so what it keeps between draws lives in the mutable m_remote.
void LayerHost::drawRemote(graphics::DrawingContext& context) const
{
    if (!m_remote)
        m_remote = std::make_unique<Remote>();
    Remote& remote = *m_remote;
    // Asked each time: a surface that grew is a new file. An owner that died
    // answers nothing, and the last frame stays.
    if (auto fd = SurfaceServer::lookUp(m_contextId)) {
        struct stat status {};
        if (::fstat(*fd, &status) == 0 && remote.reader && status.st_dev == remote.device
            && status.st_ino == remote.inode) {
            ::close(*fd);
        } else if (auto reader = SurfaceReader::open(*fd)) {
            // SurfaceReader::open() has taken over the descriptor, which is why only the branch
            // above closes it.
            remote.reader = std::move(*reader);
            remote.device = status.st_dev;
            remote.inode = status.st_ino;
            remote.shownSequence = 0;
        }
    }
    if (remote.reader) {
        const SurfaceFrame* frame = remote.reader->readFrame();
        if (frame && frame->width > 0 && frame->height > 0
            && (!remote.picture || frame->frameSequence != remote.shownSequence)) {
            if (auto picture = graphics::Bitmap::create(int(frame->width), int(frame->height))) {
                uint8_t* data = picture->mutableData();
                // Copied row by row because the bitmap's stride may differ from the frame's
                // tightly packed width * 4 bytes.
                for (uint32_t y = 0; y < frame->height; ++y)
                    std::memcpy(data + size_t(y) * size_t(picture->stride()), &frame->pixels[size_t(y) * frame->width],
                        size_t(frame->width) * 4);
                picture->didWritePixels();
                // The scale travels in hundredths: 200 means 2 pixels a point, so a frame of 600
                // by 400 pixels measures 300 by 200 points. Zero counts as 1.
                const double scale = frame->scale > 0 ? frame->scale / 100.0 : 1.0;
                remote.pointSize = CGSizeMake(frame->width / scale, frame->height / scale);
                remote.picture = std::move(*picture);
                remote.shownSequence = frame->frameSequence;
            }
        }
    }
    if (!remote.picture)
        return;
    const CGRect part = m_shownPart.value_or(CGRectMake(0, 0, remote.pointSize.width, remote.pointSize.height));
    if (part.size.width <= 0 || part.size.height <= 0)
        return;
    // The whole picture is drawn, so the clip has to cut what lies outside the part. With bounds
    // of 100 by 100, a picture of 100 by 100 points and the part (50, 0, 50, 100), sx is 2: the
    // picture spans x from -100 to 100 and its right half fills the host.
    context.save();
    context.beginPath();
    context.addRect(bounds());
    context.clipToPath();
    const double sx = bounds().size.width / part.size.width;
    const double sy = bounds().size.height / part.size.height;
    context.drawImage(*remote.picture, CGRectMake(-part.origin.x * sx, -part.origin.y * sy,
        remote.pointSize.width * sx, remote.pointSize.height * sy));
    context.restore();
}

} // namespace platform::quartz
