// QXAfterAnimationTick: work that must wait for the end of the animation driver's current frame, one entry per
// object, shared by every view that measures what the frame's motions moved (list scroll views, list rows, focus rings).
#pragma once

// Main thread only. Once installAnimationTickHook() has wrapped the driver's
// frame step ("_animateCallback"), insideAnimationTick() is true while that
// step runs, and right after it the actions queued during it run in the
// order they were queued. An object has at most one action waiting: asking
// again for the same object (by identity; it is not retained, so an action
// must hold what it needs weakly) adds nothing. Actions queued while the
// queue drains wait for the next frame's end. Where the driver has no such
// step the hook installs nothing and insideAnimationTick() stays false, so
// callers run their work at once.
//
//     installAnimationTickHook();
//     if (insideAnimationTick())
//         enqueueAfterAnimationTick(this, [weak] { if (auto self = weak.lock()) self->follow(); });
//     else
//         follow();

#include <cstddef>
#include <functional>

// True while the driver's wrapped frame step runs.
bool insideAnimationTick();
// Appends `action` unless `object` already has one waiting.
void enqueueAfterAnimationTick(const void* object, std::function<void()> action);
// Runs what is queued now, in order, leaving an empty queue for what those actions queue.
void drainAfterAnimationTick();
// How many actions wait.
size_t afterAnimationTickQueueSize();
// Wraps the driver's frame step once per process, whoever asks first; false
// when the step is missing (nothing wrapped) or was wrapped already.
bool installAnimationTickHook();
bool animationTickHookInstalled();
