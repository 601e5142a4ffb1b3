// WindowPropertySetterTests: every hookable window setter goes through the one slot, which sees the value stored
// once it called on, and a replacement that does not call on keeps the old value.
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using platform::appkit::Panel;
using platform::appkit::Window;
using platform::appkit::WindowProperty;

TEST(WindowPropertySetters, EachSetterStoresThroughTheSlotAndAReplacementSeesTheNewValueAfterCallingOn)
{
    auto window = Window::create<Panel>(CGRectMake(0, 0, 200, 100));
    struct Seen {
        WindowProperty property;
        bool changedBefore;
        bool changedAfter;
    };
    std::vector<Seen> seen;
    std::function<bool()> changed;
    bool passOn = true;
    ASSERT_TRUE(Window::propertySetterHook().install("test",
        [&](const auto& previous, Window& w, WindowProperty property, const std::function<void()>& store) {
            const bool before = changed && changed();
            if (passOn)
                previous(w, property, store);
            seen.push_back({property, before, changed && changed()});
        }));

    struct Case {
        const char* name;
        WindowProperty property;
        std::function<void()> set;
        std::function<bool()> changed;
    };
    auto* panel = static_cast<Panel*>(window.get());
    const std::vector<Case> cases {
        {"style", WindowProperty::StyleMask, [&] { window->setStyleMask(0); },
            [&] { return window->styleMask() == 0; }},
        {"level", WindowProperty::Level, [&] { window->setLevel(9); }, [&] { return window->level() == 9; }},
        {"collection behaviour", WindowProperty::CollectionBehavior, [&] { window->setCollectionBehavior(72); },
            [&] { return window->collectionBehavior() == 72; }},
        {"title", WindowProperty::Title, [&] { window->setTitle("New"); }, [&] { return window->title() == "New"; }},
        {"appearance", WindowProperty::Appearance,
            [&] { window->setAppearance(platform::appkit::Appearance::named(platform::appkit::kAppearanceNameDarkAqua)); },
            [&] { return window->appearance() != nullptr; }},
        {"opacity", WindowProperty::Opaque, [&] { window->setOpaque(false); }, [&] { return !window->isOpaque(); }},
        {"shadow", WindowProperty::HasShadow, [&] { window->setHasShadow(false); }, [&] { return !window->hasShadow(); }},
        {"mouse events", WindowProperty::IgnoresMouseEvents, [&] { window->setIgnoresMouseEvents(true); },
            [&] { return window->ignoresMouseEvents(); }},
        {"hiding", WindowProperty::HidesOnDeactivate, [&] { window->setHidesOnDeactivate(false); },
            [&] { return !window->hidesOnDeactivate(); }},
        {"key only if needed", WindowProperty::BecomesKeyOnlyIfNeeded, [&] { panel->setBecomesKeyOnlyIfNeeded(true); },
            [&] { return panel->becomesKeyOnlyIfNeeded(); }},
        {"movable", WindowProperty::Movable, [&] { window->setMovable(false); }, [&] { return !window->isMovable(); }},
        {"minimum size", WindowProperty::MinSize, [&] { window->setMinSize(CGSizeMake(40, 30)); },
            [&] { return CGSizeEqualToSize(window->minSize(), CGSizeMake(40, 30)); }},
        {"maximum size", WindowProperty::MaxSize, [&] { window->setMaxSize(CGSizeMake(400, 300)); },
            [&] { return CGSizeEqualToSize(window->maxSize(), CGSizeMake(400, 300)); }},
        {"works when modal", WindowProperty::WorksWhenModal, [&] { window->setWorksWhenModal(true); },
            [&] { return window->worksWhenModal(); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Not passed on: the value stays.
        passOn = false;
        changed = row.changed;
        seen.clear();
        row.set();
        EXPECT_FALSE(row.changed());
        passOn = true;
        row.set();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].property, row.property);
        EXPECT_FALSE(seen[1].changedBefore);
        EXPECT_TRUE(seen[1].changedAfter);
    }
    changed = {};
    EXPECT_TRUE(Window::propertySetterHook().restore("test"));
    window->setLevel(3);
    EXPECT_EQ(window->level(), 3) << "the setters store on their own again";
}
