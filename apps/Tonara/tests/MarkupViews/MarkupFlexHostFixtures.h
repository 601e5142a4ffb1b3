// MarkupFlexHostFixtures: hosts made from markup on a 60 Hz screen, views set gliding, participants that log what
// they hear, fresh views and views whose layers show contents, for the layout pass's tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/System/WindowServerScene.h"

#include "LayerPaintingFixtures.h"
#include "MarkupFlexHostView.h"
#include "QXMotion.h"

#include <gtest/gtest.h>

namespace flexhost {

using namespace std::chrono_literals;
using layerpainting::Dictionary;
using layerpainting::Value;

constexpr auto kFrame = std::chrono::microseconds(16667);

// A list below a host that follows its boundary, logging what it hears.
class Participant : public QXDrawView, public MarkupBoundaryLayoutSynchronizing {
public:
    explicit Participant(CGRect frame)
        : QXDrawView(frame)
    {
    }
    void synchronizeBoundaryLayout() override
    {
        note("follows");
        if (onFollow)
            onFollow();
    }
    void boundaryLayoutWillBegin() override { note("begins"); }
    void boundaryLayoutDidEnd() override { note("ends"); }
    size_t follows() const { return size_t(std::count(log.begin(), log.end(), name + " follows")); }

    std::string name;
    std::vector<std::string> log;
    std::vector<std::string>* sharedLog = nullptr;
    std::function<void()> onFollow;

private:
    void note(const std::string& what)
    {
        log.push_back(name + " " + what);
        if (sharedLog)
            sharedLog->push_back(name + " " + what);
    }
};

class HostLayout : public ::testing::Test {
protected:
    HostLayout()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXRegisterMarkupFlexHostView();
    }
    ~HostLayout() override
    {
        for (const auto& view : m_glided) {
            if (auto live = view.lock())
                stopMotions(*live);
        }
        // One more frame lets the shared animation driver drop what came to rest and stop its frames.
        world.advance(kFrame);
        platform::appkit::Screen::setScene(nullptr);
    }

    // A host laying its children out in a column, from markup.
    template<class T = MarkupFlexHostView>
    std::shared_ptr<T> column(CGRect frame, Dictionary info = {})
    {
        info.set("qxFlex", Value(Dictionary{{"flow", "top"}}));
        auto host = std::make_shared<T>(frame);
        platform::check(host->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok(), "a test's host");
        return host;
    }

    std::shared_ptr<platform::appkit::Window> shownWindow(CGRect frame = CGRectMake(100, 100, 300, 200))
    {
        return platform::appkit::Window::create(frame);
    }

    // Sets `view`'s own motion gliding from where it is towards `target`.
    void glide(QXView& view, CGRect target)
    {
        auto& motion = view.vlHelper().motion();
        motion.seedFrame(view.frame());
        motion.setTargetFrame(target, QXMotion::kFrameChannels);
        m_glided.push_back(std::static_pointer_cast<QXView>(view.shared_from_this()));
    }

    // Every motion at or below `view` stops where it is.
    static void stopMotions(platform::appkit::View& view)
    {
        vlForViewAndSubviews(view, [](platform::appkit::View& each) {
            if (auto* element = vlHelperMaybe(each); element && element->motionIfExists())
                element->motionIfExists()->cancel();
        });
    }

    std::shared_ptr<Participant> addParticipant(
        platform::appkit::View& parent, const std::string& name, std::vector<std::string>* sharedLog = nullptr)
    {
        auto participant = std::make_shared<Participant>(CGRectMake(0, 0, 100, 40));
        participant->name = name;
        participant->sharedLog = sharedLog;
        parent.addSubview(participant);
        return participant;
    }

    // A markup view anchored and stretched on both axes.
    static std::shared_ptr<QXView> anchoredChild(CGRect frame)
    {
        auto child = layerpainting::makeView<QXView>("QXDrawView", {}, frame);
        auto style = child->vlFlexLayout()->style();
        style.anchored = true;
        style.stretch = {true, true};
        child->vlFlexLayout()->setStyle(style);
        return child;
    }

    // A view just made below `parent`: its motion fresh, as the runtime marks it.
    static std::shared_ptr<QXView> freshChild(platform::appkit::View& parent, CGRect frame, Dictionary info = {})
    {
        auto child = layerpainting::makeView<QXView>("QXDrawView", std::move(info), frame);
        parent.addSubview(child);
        child->vlHelper().motion().markFresh();
        return child;
    }

    // A drawing view in `parent` whose layer shows contents, which no display of the patch recorded.
    static std::shared_ptr<QXDrawView> layeredView(platform::appkit::View& parent, CGRect frame)
    {
        auto view = layerpainting::makeView<QXDrawView>("QXDrawView", layerpainting::plainBack(), frame);
        parent.addSubview(view);
        view->adoptBackingLayer();
        view->layer()->setContents(platform::graphics::Bitmap::freeze(platform::graphics::Bitmap::create(2, 2).value()));
        return view;
    }

    platform::testing::World world;

private:
    std::vector<std::weak_ptr<QXView>> m_glided;
};

} // namespace flexhost
