#pragma once

#include "platform/Dispatch/Clock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Hands state from control threads to one real-time render thread without a lock on the render side: the render
// thread reads the current value inside a render call and never waits, frees or allocates; a control thread that
// replaces the value frees the old one itself, only once no render call can still hold it.
template<typename T>
class VLAURenderHandover {
public:
    VLAURenderHandover() = default;
    explicit VLAURenderHandover(std::unique_ptr<T> initial) : m_current(initial.release()) { }
    ~VLAURenderHandover() { delete m_current.load(); }
    VLAURenderHandover(const VLAURenderHandover&) = delete;
    VLAURenderHandover& operator=(const VLAURenderHandover&) = delete;

    // Render thread: the value stays valid until the matching `endRender`, even when replaced meanwhile.
    T* beginRender() noexcept
    {
        m_inRender.store(true, std::memory_order_seq_cst);
        return m_current.load(std::memory_order_seq_cst);
    }
    void endRender() noexcept
    {
        m_renders.fetch_add(1, std::memory_order_seq_cst);
        m_inRender.store(false, std::memory_order_seq_cst);
    }

    // Control threads, one at a time: publishes `next` and frees what it replaced once the render thread has left
    // any call that may have read it (at most one render call's length).
    void replace(std::unique_ptr<T> next)
    {
        T* old = m_current.exchange(next.release(), std::memory_order_seq_cst);
        const uint64_t renders = m_renders.load(std::memory_order_seq_cst);
        while (m_inRender.load(std::memory_order_seq_cst) && m_renders.load(std::memory_order_seq_cst) == renders)
            std::this_thread::yield();
        delete old;
    }

private:
    std::atomic<T*> m_current {nullptr};
    std::atomic<bool> m_inRender {false};
    std::atomic<uint64_t> m_renders {0};
};
