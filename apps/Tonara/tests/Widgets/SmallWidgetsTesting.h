// SmallWidgetsTesting: the small widgets made from a few info keys, windows of a chosen backing scale, and a fill
// for pictures, for the widget tests and their gallery.
#pragma once

#include <memory>
#include <string>

#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

#include "QXClasses.h"
#include "SmallWidgets.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"

namespace smallwidgets {

using platform::foundation::Dictionary;
using platform::foundation::Value;

// The view of `className` that `info` describes, at `frame`.
template<class T>
std::shared_ptr<T> makeWidget(const std::string& className, Dictionary info = {}, CGRect frame = CGRectMake(0, 0, 20, 16))
{
    QXDeclareClasses();
    TNQXRegisterSmallWidgets();
    if (!info.contains("nsClass"))
        info.set("nsClass", Value(QXClass(className)));
    auto made = vlObjectFromInfo<T>(QXInfo::infoWithDictionary(Value(std::move(info))), className);
    platform::check(made.ok(), "a test's widget");
    auto view = made.value();
    view->setFrame(frame);
    return view;
}

// A window whose backing scale the test chooses.
class ScaledWindow : public platform::appkit::Window {
public:
    ScaledWindow(Key key, CGRect content, CGFloat scale) : Window(key, content), m_scale(scale) { }
    CGFloat backingScaleFactor() const override { return m_scale; }

private:
    CGFloat m_scale;
};

inline std::shared_ptr<ScaledWindow> windowAtScale(CGFloat scale)
{
    return platform::appkit::Window::create<ScaledWindow>(CGRectMake(0, 0, 200, 200), scale);
}

// A value holding a platform image, as a bound model value or a painter's value would.
inline Value imageValue(const std::shared_ptr<const platform::appkit::SymbolImage>& image)
{
    return Value(std::const_pointer_cast<platform::appkit::SymbolImage>(image));
}

inline void fill(platform::graphics::Bitmap& picture, platform::graphics::Color colour)
{
    platform::graphics::CairoDrawingContext context(picture);
    context.setFillColor(colour);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, picture.width(), picture.height()));
    context.fillPath();
}

} // namespace smallwidgets
