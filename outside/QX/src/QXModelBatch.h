// QXModelBatch: batches of model edits, during which change delivery is held and follow-up actions wait.
#pragma once

// Main queue only; the state is process-wide.
// perform(body) holds delivery while `body` runs. When the outermost batch
// ends, it drains in passes: each pass runs the actions deferred so far, in
// order, then, when notices were held meanwhile, has the change driver deliver
// them (posting QXChangeDeliveryNotification), whose observers may defer more
// or post again. At most 16 passes run; whatever is left after them is
// dropped, and the number of actions dropped goes to the drop reporter, once
// per batch. A batch begun inside another joins it: its body runs and the
// outer batch drains.
// The driver is found as code outside the runtime would find it: by the
// name "QXChangeDriver" in the class registry, as a class of the NSObject
// kind answering the class message "driver". A class missing, of another
// kind, without that message or answering nothing posts no notice; what is
// held is then delivered when the batch ends, with whatever the last pass
// left.
//
//     QXModelBatch::perform([&] {
//         source->setVolume(0.5f);                       // held
//         QXModelBatch::defer([&] { source->commitModel(); });
//     });                                                // the commit, then one delivery

#include <cstddef>
#include <functional>

class QXModelBatch {
public:
    static constexpr int kMaxPasses = 16;

    static void perform(const std::function<void()>& body);
    // True, keeping `action`, on the main queue inside a batch; otherwise
    // false, keeping nothing: the caller runs the action itself.
    [[nodiscard]] static bool defer(std::function<void()> action);

    // Told, once per batch that dropped any, how many deferred actions were
    // left unrun after the last pass. Any thread; the first install stays and
    // a later one answers false.
    using DropReporter = std::function<void(size_t dropped)>;
    static bool installDropReporter(DropReporter reporter);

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
