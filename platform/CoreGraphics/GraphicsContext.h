// platform::graphics::GraphicsContext: the context a thread draws into now, made current, saved and restored.
#pragma once

// Code that draws without being handed a context (an image's drawing
// handler, a helper that rounds to device pixels) asks for the thread's
// current one; there may be none, or one without a drawing context, and
// callers take their own fallback then. saveGraphicsState() keeps the current
// context and its drawing state on the thread's stack; restoreGraphicsState()
// makes that context current again and restores its state, so what is drawn
// between them changes neither. Each thread has its own current context and
// stack; a context itself is drawn into by one thread at a time.
//
//     auto bitmap = Bitmap::create(1, 1);
//     GraphicsContext::saveGraphicsState();
//     GraphicsContext::setCurrent(GraphicsContext::withBitmap(*bitmap));
//     image.draw(*GraphicsContext::current()->drawingContext(), CGRectMake(0, 0, 1, 1));
//     GraphicsContext::restoreGraphicsState();

#include <memory>

#include "platform/CoreGraphics/DrawingContext.h"

namespace platform::graphics {

class Bitmap;

class GraphicsContext {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Draws into `bitmap` (which must outlive it) at `backingScale` pixels a point.
    static std::shared_ptr<GraphicsContext> withBitmap(Bitmap& bitmap, double backingScale = 1);
    // Over a drawing context its caller owns and keeps alive while this is
    // current; null makes a context that has no drawing context.
    static std::shared_ptr<GraphicsContext> borrowing(DrawingContext* context);
    GraphicsContext(PassKey, std::unique_ptr<DrawingContext> owned, DrawingContext* context);
    ~GraphicsContext();

    // Null for a context made over none.
    DrawingContext* drawingContext() const { return m_context; }
    // How drawing that names no operation of its own is composited; source over
    // unless set. Kept with the context, not its saved states.
    CompositeOperation compositingOperation() const { return m_compositingOperation; }
    void setCompositingOperation(CompositeOperation operation) { m_compositingOperation = operation; }

    // The calling thread's; null when none is current.
    static std::shared_ptr<GraphicsContext> current();
    static void setCurrent(std::shared_ptr<GraphicsContext> context);
    static void saveGraphicsState();
    // Without a matching save, nothing changes.
    static void restoreGraphicsState();

    // Saves, makes `context` current for its lifetime, and restores.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<GraphicsContext> context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    std::unique_ptr<DrawingContext> m_owned;
    DrawingContext* m_context;
    CompositeOperation m_compositingOperation = CompositeOperation::SourceOver;
};

} // namespace platform::graphics
