// LayerPaintingFixtures: markup views made from a few keys, windows of a chosen backing scale, and picture reads, for the layer painting tests.
#pragma once

#include <memory>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Value.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"
#include "QXView.h"
#include "QXMarkupClipShapeView.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"

namespace layerpainting {

using platform::foundation::Dictionary;
using platform::foundation::Value;

// The view `info` describes, of class `className` unless it names one, at `frame`; its painters made.
template<class T>
std::shared_ptr<T> makeView(const std::string& className, Dictionary info, CGRect frame = CGRectMake(0, 0, 40, 20))
{
    TNQXRegisterContainerView();
    TNQXRegisterLabelViews();
    TNQXRegisterClipShapeViews();
    if (!info.contains("nsClass"))
        info.set("nsClass", Value(QXClass(className)));
    auto made = vlObjectFromInfo<T>(QXInfo::infoWithDictionary(Value(std::move(info))), className);
    platform::check(made.ok(), "a test's markup view");
    auto view = made.value();
    view->setFrame(frame);
    (void)view->vlHelper().cachedPainters();
    return view;
}

// The painter the view's helper holds under `key`.
inline std::shared_ptr<QXPainter> painterOf(QXView& view, const std::string& key)
{
    const auto& painters = view.vlHelper().cachedPainters();
    auto found = painters.find(key);
    return found == painters.end() ? nullptr : found->second;
}

inline Dictionary plainBack(Dictionary painter = {{"qxFillColor", "#336699"}, {"qxCornerRadius", 6}})
{
    return Dictionary{{"qxBackPainter", Value(std::move(painter))}};
}

// A window whose backing scale is chosen by the test.
class ScaledWindow : public platform::appkit::Window {
public:
    ScaledWindow(Key key, CGRect content, CGFloat scale)
        : Window(key, content), m_scale(scale)
    {
    }
    CGFloat backingScaleFactor() const override { return m_scale; }

private:
    CGFloat m_scale;
};

inline std::shared_ptr<ScaledWindow> windowAtScale(CGFloat scale)
{
    return platform::appkit::Window::create<ScaledWindow>(CGRectMake(0, 0, 200, 200), scale);
}

} // namespace layerpainting
