// EffectEditorHostTesting: an editor whose size and resize abilities the test sets and whose calls it reads, the host
// showing it in place of the node's editor, a payload around the host as the popover's markup would be, and a screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/System/WindowServerScene.h"

#include "EffectRowCardsTesting.h"
#include "QXObjectFromInfo.h"
#include "TNEffectKinds.h"
#include "TNQXEffectNodeHostView.h"
#include "TNQXMarkupPopoverWindow.h"
#include "frmks/Farunit/src/Editor/VLAUEditorResizing.h"

namespace editorhost {

// An Audio Unit editor container as the host sees it: it takes every size it is given.
class TestEditor : public QXView, public VLAUEditorResizing {
public:
    explicit TestEditor(CGSize size) : QXView(CGRectMake(0, 0, size.width, size.height)), size(size) { }
    std::string className() const override { return "TestEditor"; }
    CGSize intrinsicContentSize() const override { return size; }
    CGSize vlDesiredSize() const override { return desired; }

    bool audioUnitViewCanResizeHorizontally() const override { return horizontal; }
    bool audioUnitViewCanResizeVertically() const override { return vertical; }
    bool audioUnitViewMayResizeFromCorner() const override { return corner; }
    CGSize audioUnitViewFrameSize() const override { return size; }
    void setInstallResizeHandles(bool install) override { calls.push_back(install ? "handles on" : "handles off"); }
    void resizeAudioUnitView(CGSize to) override { takeSize(to, "resize"); }
    void resizeAudioUnitViewDuringLiveResize(CGSize to) override { takeSize(to, "live"); }
    CGSize dragAudioUnitViewCornerBy(CGSize delta) override
    {
        cornerDeltas.push_back(delta);
        return delta;
    }
    void endAudioUnitViewCornerDragWaiting(bool waiting) override { calls.push_back(waiting ? "end corner waiting" : "end corner"); }
    void setIsPlayingResize(bool playing) override { calls.push_back(playing ? "playing" : "not playing"); }
    void setAudioUnitViewScrollsInHost(bool scrolls) override { calls.push_back(scrolls ? "scrolls" : "does not scroll"); }
    void audioUnitViewClippingDidChange(bool clips) override { clipping.push_back(clips); }

    // Tells the host its resizability, as the container does once it knows it.
    void reportResizability()
    {
        platform::observation::NotificationCenter::defaultCenter().post(
            VLAUViewResizabilityDidChangeNotification, shared_from_this());
    }
    void takeSize(CGSize to, const char* how)
    {
        size = to;
        calls.push_back(std::string(how) + " " + std::to_string(int(to.width)) + "x" + std::to_string(int(to.height)));
        setFrameSize(to);
    }

    CGSize size;
    CGSize desired {-1, -1};
    bool horizontal = false;
    bool vertical = false;
    bool corner = false;
    std::vector<std::string> calls;
    std::vector<CGSize> cornerDeltas;
    std::vector<bool> clipping;
};

// The host showing `editor` for whatever effect it follows.
class HostUnderTest : public TNQXEffectNodeHostView {
public:
    explicit HostUnderTest(CGRect frame = CGRectZero) : TNQXEffectNodeHostView(frame) { }
    std::shared_ptr<platform::appkit::View> editor;
    int editorRequests = 0;

protected:
    std::shared_ptr<platform::appkit::View> nodeEditorView(TNEffectModel&) override
    {
        ++editorRequests;
        return editor;
    }
};

// The popover's content around the host: a 40-point header and a 40-point preset bar above and below it.
class EditorPayload : public QXView {
public:
    explicit EditorPayload(CGRect frame = CGRectZero) : QXView(frame) { }
    CGSize intrinsicContentSize() const override
    {
        const CGSize content = host ? host->contentSize() : CGSizeMake(100, 100);
        return CGSizeMake(content.width, content.height + 80);
    }
    std::shared_ptr<HostUnderTest> host;
};

// One screen whose visible frame is `width` × `height`, without a menu bar.
inline void useScreen(int width, int height)
{
    const std::string text = R"({"screens": [{"frame": [0, 0, )" + std::to_string(width) + ", " + std::to_string(height)
        + R"(], "visibleFrame": [0, 0, )" + std::to_string(width) + ", " + std::to_string(height)
        + R"(], "displayID": 1}], "windows": []})";
    auto scene = platform::system::WindowServerScene::read(text);
    platform::check(scene.ok(), "scene");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
}

class EffectEditorHostTest : public effectrows::EffectRowTest {
protected:
    void SetUp() override
    {
        effectrows::EffectRowTest::SetUp();
        useScreen(1600, 1000);
        QXRegisterInfoClass("EffectEditorPayloadForTests", [] { return std::make_shared<EditorPayload>(); });
        gain = effectstesting::effect(kDehumNodeUID);
        gain->setEnabled(true);
        source = hostWith({gain});
    }
    void TearDown() override
    {
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
        effectrows::EffectRowTest::TearDown();
    }

    // A host of `frame` showing `editor` for the effect, outside any window.
    std::shared_ptr<HostUnderTest> hostFor(const std::shared_ptr<platform::appkit::View>& editor, CGRect frame = CGRectMake(0, 0, 400, 300))
    {
        auto host = std::make_shared<HostUnderTest>(frame);
        host->editor = editor;
        host->vlHelper().setModel(gain);
        host->vlDidAttachToModel();
        return host;
    }

    // A shown, detached editor popover whose payload holds `host` below a 40-point header.
    std::shared_ptr<TNQXMarkupPopoverWindow> popoverWith(const std::shared_ptr<HostUnderTest>& host)
    {
        auto popover = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 420, 400));
        auto info = QXInfo::infoWithDictionary(platform::foundation::Value(platform::foundation::Dictionary {
            {"qxContentView", platform::foundation::Value(platform::foundation::Dictionary {
                                  {"qxClass", platform::foundation::Value("EffectEditorPayloadForTests")}})}}));
        platform::check(popover->vlSetInfo(info).ok(), "the content");
        popover->setMargins(QXEdgeInsets {10, 10, 10, 10});
        auto payload = std::static_pointer_cast<EditorPayload>(popover->payloadView());
        payload->host = host;
        host->setFrameOrigin(CGPointMake(0, 40));
        payload->addSubview(host);
        popover->Window::setFrame(CGRectMake(200, 200, 420, 400));
        popover->setShown(true);
        popover->orderFront();
        return popover;
    }

    std::shared_ptr<TNEffectModel> gain;
    std::shared_ptr<effectstesting::TestHost> source;
};

} // namespace editorhost
