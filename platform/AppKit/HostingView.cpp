// platform::appkit::HostingView: the content goes on screen with its hosting view and leaves with it.
#include "platform/AppKit/HostingView.h"

namespace platform::appkit {

HostingView::HostingView(std::shared_ptr<DeclarativeView> rootView, HostingSizingOptions sizingOptions)
    : View(CGRectZero), m_rootView(std::move(rootView)), m_sizingOptions(sizingOptions)
{
    setFlipped(true);
    m_rootView->appear();
}

HostingView::~HostingView()
{
    m_rootView->disappear();
}

} // namespace platform::appkit
