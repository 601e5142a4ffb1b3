// platform::appkit::ImageView: a view that shows an image, a control without an action of its own.
#pragma once

#include <memory>
#include <string>

#include "platform/AppKit/Control.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

class ImageView : public View, public Control {
public:
    explicit ImageView(CGRect frame) : View(frame) { setAccessibilityRole(kAccessibilityImageRole); }
    static std::shared_ptr<ImageView> create(CGRect frame = CGRectZero) { return std::make_shared<ImageView>(frame); }
    std::string className() const override { return "NSImageView"; }

    // The name of the image shown, or empty.
    const std::string& imageName() const { return m_imageName; }
    void setImageName(std::string name) { m_imageName = std::move(name); }

private:
    std::string m_imageName;
};

} // namespace platform::appkit
