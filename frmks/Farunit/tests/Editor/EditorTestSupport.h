// EditorTestSupport: a loaded built-in unit, a screen, a window and an editor source the tests answer by hand, for
// the editor container's tests.
#pragma once

#include "FarunitWrapperUnit.h"
#include "VLAUInstance.h"
#include "VLAUView.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Editors handed out by the test: at once, or held until the test answers.
struct EditorSource {
    int requests = 0;
    bool hold = false;
    std::function<std::shared_ptr<platform::appkit::View>()> makeView;
    std::shared_ptr<platform::appkit::ViewController> controller;
    std::vector<VLAUSubUnit::ViewCompletion> pending;

    void answer(std::shared_ptr<platform::appkit::View> view)
    {
        auto completions = std::exchange(pending, {});
        for (auto& completion : completions)
            completion(view, controller);
    }
};

class EditorContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_registry = VLAUUseBuiltInUnitsForTests();
        forgetEditorSizes();
        // Units hosted elsewhere open in process here: no host runs in these tests.
        VLAUSubUnit::setWrapperUnitInstantiator(nullptr);
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size + 4);
        });
        useScreenOfHeight(900);
        auto source = m_source;
        VLAUSubUnit::setViewSource([source](VLAUSubUnit&, VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets&, bool) {
            ++source->requests;
            if (source->hold || !source->makeView)
                source->pending.push_back(std::move(completion));
            else
                completion(source->makeView(), source->controller);
        });
    }
    void TearDown() override
    {
        VLAUSubUnit::setViewSource(nullptr);
        forgetEditorSizes();
        FarunitWrapperUnit::install();
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        m_source->pending.clear();
        m_world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
        platform::appkit::TextField::setMeasurer(nullptr);
    }

    // Every test starts with no size remembered for the unit's editors.
    static void forgetEditorSizes()
    {
        VLAUViewMemory::_writePendingSizes();
        for (const char* uid : {"aufx.TnTs.gain", "aufx.TnTs.edit"}) {
            auto descriptor = VLAUDescriptor::unitWithUid(uid);
            descriptor->setLastingValue(std::nullopt, kVLAUViewSizesKey);
            descriptor->setHasCustomView(true);
        }
    }

    // One screen whose visible frame is 1600 wide and `height` high.
    static void useScreenOfHeight(int height)
    {
        const std::string text = R"({"screens": [{"frame": [0, 0, 1600, )" + std::to_string(height + 24)
            + R"(], "visibleFrame": [0, 0, 1600, )" + std::to_string(height) + R"(], "displayID": 1}], "windows": []})";
        auto scene = platform::system::WindowServerScene::read(text);
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }

    std::shared_ptr<VLAUInstance> loaded(const char* uid = "aufx.TnTs.gain")
    {
        auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid(uid));
        int32_t reported = -1;
        EXPECT_EQ(instance->instantiateAudioUnitWithSettings(std::nullopt, 44100, 2, false,
                      [&](AudioUnit, int32_t error) { reported = error; }),
            0);
        m_world.runUntil([&] { return reported != -1; });
        EXPECT_EQ(reported, 0) << uid;
        return instance;
    }

    // The container in a borderless window of its own size, not yet shown.
    std::shared_ptr<platform::appkit::Window> windowFor(const std::shared_ptr<VLAUView>& container, CGSize size)
    {
        auto window = platform::appkit::Window::create(
            CGRectMake(100, 0, size.width, size.height), platform::appkit::kWindowStyleMaskBorderless);
        window->contentView()->addSubview(container);
        return window;
    }

    // Lays the window's views out, as a pass of the window would.
    static void layOut(const std::shared_ptr<platform::appkit::Window>& window)
    {
        window->contentView()->layoutSubtreeIfNeeded();
    }

    static VLAUView::GenericViewProvider genericProvider(int* made = nullptr)
    {
        return [made] {
            if (made)
                ++*made;
            return platform::appkit::View::create(CGRectMake(0, 0, 320, 240));
        };
    }

    platform::testing::World m_world;
    platform::defaults::testing::ScratchDirectory m_settings;
    std::shared_ptr<platform::audiotoolbox::ComponentRegistry> m_registry;
    std::shared_ptr<EditorSource> m_source = std::make_shared<EditorSource>();
};
