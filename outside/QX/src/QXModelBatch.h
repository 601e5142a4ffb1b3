// QXModelBatch: batches of model edits, during which change delivery is held and follow-up actions wait.
#pragma once

// Main queue only; the state is process-wide.
// perform(body) holds delivery while `body` runs. When the outermost batch
// ends, it drains in passes: each pass runs the actions deferred so far, in
// order, then, when notices were held meanwhile, has the change driver deliver
// them (posting QXChangeDeliveryNotification), whose observers may defer more
// or post again. At most 16 passes run; whatever is left after them is
// dropped. A batch begun inside another joins it: its body runs and the
// outer batch drains.
//
//     QXModelBatch::perform([&] {
//         source->setVolume(0.5f);                       // held
//         QXModelBatch::defer([&] { source->commitModel(); });
//     });                                                // the commit, then one delivery

#include <functional>

class QXModelBatch {
public:
    static constexpr int kMaxPasses = 16;

    static void perform(const std::function<void()>& body);
    // True, keeping `action`, on the main queue inside a batch; otherwise
    // false, keeping nothing: the caller runs the action itself.
    [[nodiscard]] static bool defer(std::function<void()> action);

    static bool isHeld();
    static bool isDeliveryPending();
    // A post made while delivery is held says a delivery is due.
    static void markDeliveryPending();
};

// The names the application's code uses.
inline void performModelChangeBatch(const std::function<void()>& body) { QXModelBatch::perform(body); }
[[nodiscard]] inline bool deferModelChangeAction(std::function<void()> action)
{
    return QXModelBatch::defer(std::move(action));
}
