// platform::appkit::SystemRemoteView: the platform's own view of a view drawn by another process (an extension's
// editor, say), as far as code that finds one in a view tree sees it.
#pragma once

// The platform class is private: code that looks for it asks the class
// registry for "NSRemoteView" first, and it is missing unless registered
// (tests register it to exercise what code does with one). Main thread.

#include "platform/AppKit/View.h"

namespace platform::appkit {

inline constexpr const char* kSystemRemoteViewClassName = "NSRemoteView";

class SystemRemoteView : public View {
public:
    explicit SystemRemoteView(CGRect frame) : View(frame) { }
    static std::shared_ptr<SystemRemoteView> create(CGRect frame = CGRectZero)
    {
        return std::make_shared<SystemRemoteView>(frame);
    }
    std::string className() const override { return kSystemRemoteViewClassName; }
};

} // namespace platform::appkit
