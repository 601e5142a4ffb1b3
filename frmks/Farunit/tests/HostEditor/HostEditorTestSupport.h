// HostEditorTestSupport: a scratch settings folder, descriptors of made-up units, registrations, and plug-in views
// of the kinds a host meets (constrained, frame-based, fixed), for the host editor tests.
#pragma once

#include "VLAudioUnitHostingView.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace hosteditor::testing {

// A frame-based plug-in view: it takes the sizes `accepts` allows (else keeps
// its own), and, when `movesChildren`, keeps its child at its bottom-right corner.
class FramePluginView : public platform::appkit::View {
public:
    FramePluginView(CGSize size, bool acceptsWidth, bool acceptsHeight, bool movesChildren, bool withChild = true)
        : View(CGRect {{0, 0}, size}), m_acceptsWidth(acceptsWidth), m_acceptsHeight(acceptsHeight),
          m_movesChildren(movesChildren)
    {
        if (withChild) {
            m_child = View::create(CGRectMake(size.width - 30, 10, 20, 20));
            addSubview(m_child);
        }
    }
    void viewFrameDidChange(CGRect old) override
    {
        if (m_snapping)
            return;
        CGSize size = frame().size;
        if (!m_acceptsWidth)
            size.width = old.size.width;
        if (!m_acceptsHeight)
            size.height = old.size.height;
        if (size.width != frame().size.width || size.height != frame().size.height) {
            m_snapping = true;
            setFrameSize(size);
            m_snapping = false;
        }
        if (m_movesChildren && m_child)
            m_child->setFrame(CGRectMake(size.width - 30, size.height - 30, 20, 20));
    }

private:
    bool m_acceptsWidth;
    bool m_acceptsHeight;
    bool m_movesChildren;
    bool m_snapping = false;
    std::shared_ptr<platform::appkit::View> m_child;
};

// A view that counts how often it was asked to prepare its drawing, under a class name of choice.
class NamedPluginView : public platform::appkit::View {
public:
    NamedPluginView(std::string name, CGSize size) : View(CGRect {{0, 0}, size}), m_name(std::move(name)) { }
    std::string className() const override { return m_name; }
    void viewWillDraw() override { ++willDraw; }
    int willDraw = 0;

private:
    std::string m_name;
};

// A plug-in view whose own constraints bound its width and height.
inline std::shared_ptr<platform::appkit::View> constrainedPluginView(CGSize size, CGFloat minWidth, CGFloat maxWidth,
    CGFloat minHeight, std::optional<CGFloat> maxHeight = std::nullopt)
{
    using platform::appkit::LayoutAttribute;
    using platform::appkit::LayoutConstraint;
    using platform::appkit::LayoutRelation;
    auto view = platform::appkit::View::create(CGRect {{0, 0}, size});
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto bound = [&](LayoutAttribute attribute, LayoutRelation relation, CGFloat constant) {
        LayoutConstraint::make(view, attribute, relation, nullptr, LayoutAttribute::NotAnAttribute, 1, constant)
            ->setActive(true);
    };
    bound(LayoutAttribute::Width, LayoutRelation::GreaterThanOrEqual, minWidth);
    bound(LayoutAttribute::Width, LayoutRelation::LessThanOrEqual, maxWidth);
    bound(LayoutAttribute::Height, LayoutRelation::GreaterThanOrEqual, minHeight);
    if (maxHeight)
        bound(LayoutAttribute::Height, LayoutRelation::LessThanOrEqual, *maxHeight);
    return view;
}

class HostEditorTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUUseBuiltInUnitsForTests(); }
    void TearDown() override
    {
        VLAudioUnitHostingView::setGuestHoldsCursor(false);
        m_world.runUntilIdle();
    }

    // A made-up unit of its own uid, so its stored values start empty: descriptors and what they store outlive a
    // test in the process, so the count goes on across tests and repeats.
    std::shared_ptr<VLAUDescriptor> descriptor(bool customView = true)
    {
        static int units = 0;
        auto made = VLAUDescriptor::initWithUid("aufx.HEdt." + std::to_string(1000 + units++), "Host", "Editor",
            false, false);
        made->setHasCustomView(customView);
        return made;
    }
    std::shared_ptr<VLAURegistration> registration(std::shared_ptr<VLAUDescriptor> unit, std::string uuid = "instance")
    {
        return std::make_shared<VLAURegistration>(std::move(unit), std::move(uuid));
    }
    // A hosting view whose instance answers with `view` at once.
    std::shared_ptr<VLAudioUnitHostingView> hosting(std::shared_ptr<VLAURegistration> registration,
        std::shared_ptr<platform::appkit::View> view, VLAUEdgeInsets insets = {},
        std::shared_ptr<platform::appkit::ViewController> controller = nullptr)
    {
        return VLAudioUnitHostingView::create(std::move(registration), nullptr, insets,
            [view, controller](VLAUSubUnit::ViewCompletion completion) { completion(view, controller); });
    }

    platform::defaults::testing::ScratchDirectory m_settings;
    platform::testing::World m_world;
};

} // namespace hosteditor::testing
