// HDXCaptureRunnerLink: what a capture, its source mapper and its player runners need of the session runner they are attached to.
#pragma once

#include "HDXDeviceManagerNotifier.h"
#include "HDXDeviceNode.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HDXDispatchQueue;

// The session runner stands behind it; tests put recording fakes there.
// Everything but queue() and description() is called on the runner's queue.
class HDXCaptureRunnerLink {
public:
    virtual ~HDXCaptureRunnerLink() = default;

    virtual std::shared_ptr<HDXDispatchQueue> queue() const = 0;
    virtual std::string description() const = 0;
    virtual bool isRunning() const = 0;

    // Stops IO if it runs, makes the change and starts IO again, so a cycle
    // never sees a half-made change.
    virtual void stopDispatchStart(const std::function<void()>& change) = 0;
    virtual void addDeviceNode(const HDXDeviceNodePtr& node) = 0;
    virtual void removeDeviceNode(const HDXDeviceNodePtr& node) = 0;
    virtual std::vector<HDXDeviceNodePtr> deviceNodesForScope(bool input) const = 0;

    // The block is called on the runner's queue after each device-manager pass.
    virtual void addDeviceNotifier(const HDXDeviceNotifierBlockRef& block) = 0;
    virtual void removeDeviceNotifier(const HDXDeviceNotifierBlockRef& block) = 0;
    virtual void notifyPropertyChanged() = 0;
};
