// platform::graphics::GraphicsContext: a current context and a stack of saved ones per thread.
#include "platform/CoreGraphics/GraphicsContext.h"

#include <utility>
#include <vector>

#include "platform/CoreGraphics/CairoDrawingContext.h"

namespace platform::graphics {
namespace {

// An entry in saved may be null: a save made while nothing is current still pushes one, so saves
// and restores stay paired one to one.
struct ThreadState {
    std::shared_ptr<GraphicsContext> current;
    std::vector<std::shared_ptr<GraphicsContext>> saved;
};

ThreadState& threadState()
{
    thread_local ThreadState state;
    return state;
}

} // namespace

GraphicsContext::GraphicsContext(PassKey, std::unique_ptr<DrawingContext> owned, DrawingContext* context)
    : m_owned(std::move(owned)), m_context(context)
{
}

GraphicsContext::~GraphicsContext() = default;

std::shared_ptr<GraphicsContext> GraphicsContext::withBitmap(Bitmap& bitmap, double backingScale)
{
    auto drawing = std::make_unique<CairoDrawingContext>(bitmap, backingScale);
    // Taken before the move below, which leaves drawing null; the object itself stays where it is
    // on the heap, so the pointer holds as long as m_owned does.
    DrawingContext* context = drawing.get();
    return std::make_shared<GraphicsContext>(PassKey{}, std::move(drawing), context);
}

std::shared_ptr<GraphicsContext> GraphicsContext::borrowing(DrawingContext* context)
{
    return std::make_shared<GraphicsContext>(PassKey{}, nullptr, context);
}

std::shared_ptr<GraphicsContext> GraphicsContext::current()
{
    return threadState().current;
}

void GraphicsContext::setCurrent(std::shared_ptr<GraphicsContext> context)
{
    threadState().current = std::move(context);
}

void GraphicsContext::saveGraphicsState()
{
    ThreadState& state = threadState();
    state.saved.push_back(state.current);
    if (state.current && state.current->m_context)
        state.current->m_context->save();
}

void GraphicsContext::restoreGraphicsState()
{
    ThreadState& state = threadState();
    if (state.saved.empty())
        return;
    // The saved context is made current first and its drawing state restored second, because the
    // matching save() was made on that context and not on whichever has been made current since.
    state.current = std::move(state.saved.back());
    state.saved.pop_back();
    if (state.current && state.current->m_context)
        state.current->m_context->restore();
}

GraphicsContext::Scope::Scope(std::shared_ptr<GraphicsContext> context)
{
    // Saving comes first so that save() goes to the outgoing context. The new one gets neither a
    // save() nor a restore() from the scope, so state set on it stays set.
    saveGraphicsState();
    setCurrent(std::move(context));
}

GraphicsContext::Scope::~Scope()
{
    restoreGraphicsState();
}

} // namespace platform::graphics
