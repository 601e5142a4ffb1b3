// TNQXSettingsPaneBackdropView: the back painter drawn below the toolbar's band.
#include "TNQXSettingsPaneBackdropView.h"

#include <mutex>

#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXObjectFromInfo.h"
#include "SettingsWindowMarkup.h"

void TNQXSettingsPaneBackdropView::registerClass()
{
    static std::once_flag registered;
    // Later calls return without registering again, so callers need not track whether the name is
    // bound.
    std::call_once(registered,
        [] { QXRegisterInfoClass("TNQXSettingsPaneBackdropView", [] { return std::make_shared<TNQXSettingsPaneBackdropView>(); }); });
}

void TNQXSettingsPaneBackdropView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    // True means a class member has done the drawing, so the painter must not draw over it.
    if (QXDrawThroughClassMember(*this, context, dirty))
        return;
    using platform::graphics::GraphicsContext;
    // The borrowed context stays current until the method returns, which covers the painter's
    // drawing below.
    GraphicsContext::Scope scope(GraphicsContext::borrowing(&context));
    drawPainter("qxBackPainter", settingsBackdropPaintedRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height), isFlipped()));
}

void TNQXSettingsPaneBackdropView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    // A move alone keeps the size and asks for no repaint here.
    if (!CGSizeEqualToSize(oldFrame.size, frame().size))
        setNeedsDisplay(true);
}
