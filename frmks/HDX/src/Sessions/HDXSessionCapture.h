// HDXSessionCapture: what a session runner needs of a capture besides its IO, and what the capture tells the runner back.
#pragma once

#include "HDXCaptureIO.h"

#include <memory>
#include <string>

class HDXSessionCapture;
class HDXSessionRunner;

// The session runner is the delegate of every capture it holds.
class HDXCaptureDelegate {
public:
    virtual ~HDXCaptureDelegate() = default;
    virtual void captureDidUpdateSourceActive(HDXSessionCapture& capture, bool active) = 0;
};

// The capture implements it. The delegate and the runner are set on the
// thread that adds or removes the capture, which may be off the runner's
// queue, before the capture enters the runner's list and after it has left
// it; everything else is called on the runner's queue. The runner holds its
// captures strongly; a capture holds its runner and its delegate weakly.
class HDXSessionCapture : public HDXCaptureIO {
public:
    // Part of the session signature: changes whenever what the capture plays changes.
    virtual std::string signature() const = 0;
    virtual void setDelegate(std::weak_ptr<HDXCaptureDelegate> delegate) = 0;
    // Null when the capture leaves the runner.
    virtual void setSessionRunner(const std::shared_ptr<HDXSessionRunner>& runner) = 0;

    virtual void sessionRunnerWillStart() = 0;
    virtual void sessionRunnerDidStop() = 0;
    // The runner's context stopped because the device configuration changed.
    virtual void sessionRunnerDidStopFromConfigChange() = 0;
    // The audio service restarted: the capture makes its nodes again, with
    // taps of the new service, one it could not make as the last one went too.
    virtual void sessionRunnerServiceRestarted() = 0;
};
