// TNStartupSettled: the one moment after launch when the application has settled, and the work that waits for it.
#pragma once

// Work that would compete with start-up (building list rows ahead) asks
// whenSettled(): at once when the moment has passed, else queued; the
// application's launch calls settle() once it is over, which runs the queue
// once, in the order queued. Later calls of settle() do nothing. Main thread.
//
//     TNStartupSettled::whenSettled([weak] { if (auto list = weak.lock()) list->prewarm(); });

#include <functional>

namespace TNStartupSettled {

bool hasSettled();
void whenSettled(std::function<void()> task);
void settle();

// For tests: back to before the moment, with nothing queued.
void resetForTesting();

} // namespace TNStartupSettled
