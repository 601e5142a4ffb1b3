// TNPreferences: the key-path getters and setters through which markup bindings reach the preferences.
#include "TNPreferences.h"

#include <mutex>

#include "QXKeyValue.h"

using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// How a stored type crosses as a key's value: as itself, except for the
// forms a binding's property-list value cannot hold directly.
template<typename T>
struct KeyPathForm {
    static AnyValue get(const T& value) { return AnyValue(value); }
    static std::optional<T> set(const AnyValue& value)
    {
        // A value of another type gives nullopt, which the setters below turn into a refusal
        // before anything is written.
        const auto* held = value.get<T>();
        return held ? std::optional<T>(*held) : std::nullopt;
    }
};

template<>
struct KeyPathForm<std::vector<std::string>> {
    static AnyValue get(const std::vector<std::string>& texts) { return AnyValue(Value(arrayOfTexts(texts))); }
    static std::optional<std::vector<std::string>> set(const AnyValue& value)
    {
        const auto* list = value.get<Value>();
        // The list arrives wrapped in a property-list Value; anything that is not an array is
        // refused, while an empty array is still an array and goes on to be converted.
        return list && list->array() ? textsOfArray(*list->array()) : std::nullopt;
    }
};

template<>
struct KeyPathForm<MenuIcon> {
    // Uses the same texts as the defaults do, so MenuIcon::device crosses as "device". On the way
    // back a text that names no style gives nullopt, and the stored style stays as it was.
    static AnyValue get(MenuIcon icon) { return AnyValue(*StoredPreferenceForm<MenuIcon>::write(icon).string()); }
    static std::optional<MenuIcon> set(const AnyValue& value)
    {
        const auto* raw = value.get<std::string>();
        return raw ? StoredPreferenceForm<MenuIcon>::read(Value(*raw)) : std::nullopt;
    }
};

} // namespace

void TNPreferences::registerKeyPathAccessors()
{
    // Writes step through the tab's owner.
    static std::once_flag owners;
    // Once per process, because it registers a type, whereas the keys below are registered again
    // for each object constructed.
    std::call_once(owners, [] { QXRegisterKeyPathOwner<SettingsPaneState>(); });

    setRegisteringClass(kClassName);
    // The inner closures capture the preference by reference, which binds them to the member
    // itself and not to this helper's parameter, so they remain good after the helper returns.
    // They last no longer than the object does.
    auto stored = [this](const char* name, auto& preference) {
        using T = std::decay_t<decltype(preference.get())>;
        registerKey(name, [&preference] { return KeyPathForm<T>::get(preference.get()); },
            [&preference](const AnyValue& value) {
                auto typed = KeyPathForm<T>::set(value);
                // False has two causes: the value had the wrong form, in which case set() is not
                // reached, or the defaults refused the write.
                return typed && preference.set(*typed).ok();
            });
    };
    stored("systemExpanded", systemExpanded);
    stored("applicationsExpanded", applicationsExpanded);
    stored("excludedExpanded", excludedExpanded);
    stored("hotkeySoundEffects", hotkeySoundEffects);
    stored("favedFX", favedFX);
    stored("selectedAppColor", selectedAppColor);
    stored("menuIcon", menuIcon);
    stored("showQuickConfigsInMenuBar", showQuickConfigsInMenuBar);
    stored("shortcutsExpanded", shortcutsExpanded);
    stored("preferredInputDeviceSorting", preferredInputDeviceSorting);
    stored("preferredOutputDeviceSorting", preferredOutputDeviceSorting);
    stored("preferredSFXDeviceSorting", preferredSFXDeviceSorting);
    stored("debugAudioUnits", debugAudioUnits);
    stored("showFallbackCaptureMode", showFallbackCaptureMode);

    // Same contract as the helper above, but these also capture this: read() and write() pass the
    // object to the wrapper, which needs it to resolve its key.
    auto wrapped = [this](const char* name, auto& wrapper) {
        using T = std::decay_t<decltype(wrapper.wrappedValue())>;
        registerKey(name, [this, &wrapper] { return KeyPathForm<T>::get(read(wrapper)); },
            [this, &wrapper](const AnyValue& value) {
                auto typed = KeyPathForm<T>::set(value);
                return typed && write(wrapper, *typed).ok();
            });
    };
    wrapped("inputDevicesExpanded", m_inputDevicesExpanded);
    wrapped("outputDevicesExpanded", m_outputDevicesExpanded);
    wrapped("dualDevicesExpanded", m_dualDevicesExpanded);
    wrapped("airplayDevicesExpanded", m_airplayDevicesExpanded);
    wrapped("airplayGroupsExpanded", m_airplayGroupsExpanded);
    wrapped("priorityOutputs", m_priorityOutputs);
    wrapped("priorityInputs", m_priorityInputs);
    wrapped("prioritySFX", m_prioritySFX);
    wrapped("airplayDevicesShowing", m_airplayDevicesShowing);

    // Registered without a setter: a key path can step through the state object to its tab, but
    // cannot replace the object the preferences share.
    registerKey("settingPaneState", [this] { return AnyValue(m_settingPaneState); });
    registerKey("priorityDeviceSheetPresented", [this] { return AnyValue(priorityDeviceSheetPresented()); },
        [this](const AnyValue& value) {
            const auto* presented = value.get<bool>();
            // Goes through the public setter so that objectWillChange is sent before the value
            // changes, just as for a call from code.
            if (presented)
                setPriorityDeviceSheetPresented(*presented);
            return presented != nullptr;
        });
    registerKey("priorityDeviceSheetPane", [this] { return AnyValue(int64_t(priorityDeviceSheetPane())); },
        [this](const AnyValue& value) {
            const auto* raw = value.get<int64_t>();
            // The range is checked before the cast, so no number outside the enumeration reaches
            // the member: 2 selects soundEffects, while 3 and -1 are refused. The bound is the
            // last enumerator, so a pane added after it must replace it here.
            bool known = raw && *raw >= 0 && *raw <= int64_t(PriorityDeviceSheetPane::soundEffects);
            if (known)
                setPriorityDeviceSheetPane(static_cast<PriorityDeviceSheetPane>(*raw));
            return known;
        });
    registerKey("selectedColorDark", [this] { return AnyValue(selectedColorDark()); },
        [this](const AnyValue& value) {
            // A colour has to arrive as a DynamicColor; another kind of value returns false and
            // sends no announcement.
            const auto* colour = value.get<platform::appkit::DynamicColor>();
            if (colour)
                setSelectedColorDark(*colour);
            return colour != nullptr;
        });
    registerKey("selectedColorLight", [this] { return AnyValue(selectedColorLight()); },
        [this](const AnyValue& value) {
            const auto* colour = value.get<platform::appkit::DynamicColor>();
            if (colour)
                setSelectedColorLight(*colour);
            return colour != nullptr;
        });
}
