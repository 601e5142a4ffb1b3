// DisplaySceneFixture: a test World, scenes installed from JSON text, and the searches counted from the
// accessibility reads they make.
#pragma once

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/AccessibilityElements.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

class DisplaySceneFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    // Installs the scene and lets the screen-parameters observers hear of it.
    void install(std::string_view text)
    {
        auto scene = platform::system::WindowServerScene::read(text);
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        m_world.runUntilIdle();
        platform::system::clearAccessibilityCalls();
    }

    // Each search reads the children of every application element it asks once.
    static size_t searchesOf(pid_t pid)
    {
        auto calls = platform::system::accessibilityCalls();
        return size_t(std::count(calls.begin(), calls.end(), platform::system::AccessibilityCall {pid, std::to_string(pid), "AXChildren"}));
    }

    static bool wasRead(const std::string& element)
    {
        auto calls = platform::system::accessibilityCalls();
        return std::any_of(calls.begin(), calls.end(), [&](const auto& call) { return call.element == element; });
    }

    platform::testing::World m_world;
};
