// platform::appkit::HostingView: a view whose content is a declarative view that draws itself and follows its own state.
#pragma once

// The hosting view is an ordinary view in a window: it is flipped, so its
// coordinates are the content's. It puts its content on screen when it is
// made and takes it off when it goes. With an empty set of sizing options it
// does not size its window from the content. Main thread.
//
//     auto hosting = HostingView::create(bannerView, {});
//     panel->setContentView(hosting);
//     hosting->draw(context);

#include <memory>

#include "platform/AppKit/DeclarativeView.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

enum class HostingSizingOption : unsigned { MinSize = 1, IntrinsicContentSize = 2, MaxSize = 4 };
using HostingSizingOptions = unsigned;

class HostingView : public View {
public:
    HostingView(std::shared_ptr<DeclarativeView> rootView, HostingSizingOptions sizingOptions);
    ~HostingView() override;
    static std::shared_ptr<HostingView> create(std::shared_ptr<DeclarativeView> rootView, HostingSizingOptions sizingOptions)
    {
        return std::make_shared<HostingView>(std::move(rootView), sizingOptions);
    }

    std::string className() const override { return "NSHostingView"; }

    const std::shared_ptr<DeclarativeView>& rootView() const { return m_rootView; }
    HostingSizingOptions sizingOptions() const { return m_sizingOptions; }
    CGSize fittingSize() const { return m_rootView->fittingSize(); }
    // Draws the content as it is presented now.
    void draw(graphics::DrawingContext& context) const { m_rootView->draw(context); }

private:
    const std::shared_ptr<DeclarativeView> m_rootView;
    const HostingSizingOptions m_sizingOptions;
};

} // namespace platform::appkit
