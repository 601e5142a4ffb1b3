// SliderTesting: a slider in a row of a window, bound to a model's "volume", with key and mouse events, for
// the slider's tests and its picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "TNQXSlider.h"

namespace slidertesting {

using platform::foundation::Dictionary;
using platform::foundation::Value;

// A model that observes itself: it answers for "volume" and also counts its own commits. The
// observer base is private, so tests see only the count.
class Volume : public QXModelTree, private QXModelObserver {
public:
    Volume()
    {
        setRegisteringClass("SliderTestingVolume");
        registerKey(
            "volume", [this] { return platform::observation::AnyValue(volume); },
            [this](const platform::observation::AnyValue& written) {
                // Null when the written value holds no double. The write is then refused, and
                // neither the volume nor the list of writes changes.
                const auto* number = written.get<double>();
                if (!number)
                    return false;
                volume = *number;
                // Each accepted write is added in order, repeats included. Values set through
                // show() don't pass here, so the list holds only what came in through the key.
                writes.push_back(volume);
                return true;
            });
        addCommitObserver(*this);
    }
    // Undoes the registration from the constructor while the model's base is still alive.
    ~Volume() override { removeObserver(*this); }
    // Sets the value as the model's owner would, announced.
    void show(double value)
    {
        // The value is stored before the announcement, so an observer that reads the key when told
        // gets the new value.
        volume = value;
        modelChanged();
    }

    double volume = 0;
    std::vector<double> writes;
    int commits = 0;

private:
    void modelDidCommit(QXModelBase&) override { ++commits; }
};

// The slider of `info` (bound to "volume", 0…1 unless it says otherwise), 220 × 32 in a host view of a
// window.
template<class Slider = TNQXSlider>
std::shared_ptr<Slider> makeSlider(Dictionary info, const std::string& className = "TNQXSlider")
{
    // The classes are declared first, because the class name is resolved below, both for "nsClass"
    // and when the object is made.
    QXDeclareClasses();
    TNQXRegisterSlider();
    if (!info.contains("nsClass"))
        info.set("nsClass", Value(QXClass(className)));
    // Fills in only what is missing, so the test's own entries win: an info with a qxRangeMax of
    // 10 keeps it and still gets "volume" and a minimum of 0.
    for (const auto& [key, value] :
        Dictionary {{"qxValueKey", "volume"}, {"qxRangeMin", 0.0}, {"qxRangeMax", 1.0}}) {
        if (!info.contains(key))
            info.set(key, value);
    }
    // The info is moved away here and must not be read afterwards.
    auto made = vlObjectFromInfo<Slider>(QXInfo::infoWithDictionary(Value(std::move(info))), className);
    // Stops on a failed creation before value() is asked for the slider.
    platform::check(made.ok(), "a test's slider");
    auto slider = made.value();
    // The slider is returned without a model. A test binds it itself, for instance with
    // vlAttachViewsToModel.
    slider->setFrame(CGRectMake(0, 0, 220, 32));
    return slider;
}

// Makes a key press that is not a repeat. The same text is passed for both of the event's
// character fields, so modifier flags don't alter what it reports as typed.
inline platform::appkit::Event key(
    uint16_t code, const std::string& characters = {}, platform::appkit::EventModifierFlags flags = 0)
{
    return platform::appkit::Event::keyEvent(
        platform::appkit::EventType::KeyDown, {}, flags, 0, 0, characters, characters, false, code);
}
// A character key (of no special code).
inline platform::appkit::Event typed(
    const std::string& characters, platform::appkit::EventModifierFlags flags = 0)
{
    // 0x12 is 18, which is none of the codes named below, so only the characters tell the slider
    // what was typed.
    return key(0x12, characters, flags);
}

// Key codes to pass to key(), which needs no characters for them.
inline constexpr uint16_t kReturn = 36, kDelete = 51, kEscape = 53, kEnter = 76, kForwardDelete = 117,
                          kLeft = 123, kRight = 124, kDown = 125, kUp = 126;
inline constexpr platform::appkit::EventModifierFlags kShift = platform::appkit::kEventModifierFlagShift,
                                                      kControl = platform::appkit::kEventModifierFlagControl,
                                                      kOption = platform::appkit::kEventModifierFlagOption,
                                                      kCommand = platform::appkit::kEventModifierFlagCommand;

} // namespace slidertesting
