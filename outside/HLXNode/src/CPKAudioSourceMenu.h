// CPKAudioSourceMenu: the special sources (system sounds, speech, VoiceOver, AirPlay ...) that play through system services.
#pragma once

// A special source has an identifier (the constants below, which a
// reference's custom name carries), the application that plays for it and
// the processes it stands for. The menu offers every special source but the
// disabled ones. Any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HDXProcessReference.h"
#include "MWApplicationReference.h"
#include "MWImageCenter.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

namespace platform::appkit {
class Menu;
class Window;
}

inline constexpr std::string_view CPKSpecialAppVoiceOver = "special:VoiceOver";
inline constexpr std::string_view CPKSpecialAppFinder = "special:Finder";
inline constexpr std::string_view CPKSpecialAppAirPlay = "special:AirPlay";
inline constexpr std::string_view CPKSpecialAppControlCenter = "special:ControlCenter";
inline constexpr std::string_view CPKSpecialAppBackgroundSounds = "special:BackgroundSounds";
inline constexpr std::string_view CPKSpecialAppSiri = "special:Siri";
inline constexpr std::string_view CPKSpecialAppSpokenContent = "special:SpokenContent";
inline constexpr std::string_view CPKSpecialAppTTS = "special:TTS";
inline constexpr std::string_view CPKSpecialAppAllSpeechServices = "special:AllSpeechServices";
inline constexpr std::string_view CPKSpecialAppSoundEffects = "special:SoundEffects";

class CPKSpecialSource {
public:
    CPKSpecialSource(std::string identifier, std::vector<HDXProcessReference> processReferences)
        : m_identifier(std::move(identifier))
        , m_processReferences(std::move(processReferences))
    {
    }
    const std::string& identifier() const { return m_identifier; }
    const std::vector<HDXProcessReference>& processReferences() const { return m_processReferences; }

private:
    std::string m_identifier;
    std::vector<HDXProcessReference> m_processReferences;
};

// The application selector's options: a dictionary under these keys. The
// section list names the sections in order (running applications, special
// sources; both when the options give none); the submenu list names those
// that show as one item with a submenu; the default applications, bundle
// identifiers, are offered in the running section after the running ones.
inline constexpr std::string_view CPKAppSelectorMenuOptionSectionList = "CPKAppSelectorMenuOptionSectionList";
inline constexpr std::string_view CPKAppSelectorMenuOptionSubmenuList = "CPKAppSelectorMenuOptionSubmenuList";
inline constexpr std::string_view CPKAppSelectorMenuOptionDefaultApps = "CPKAppSelectorMenuOptionDefaultApps";
inline constexpr std::string_view CPKAppSelectorMenuSectionRunning = "CPKAppSelectorMenuSectionRunning";
inline constexpr std::string_view CPKAppSelectorMenuSectionSpecial = "CPKAppSelectorMenuSectionSpecial";
// Each application's item carries a dictionary: a special source's
// identifier under this key, else the bundle identifier and, when known, the
// application's path under the two after it.
inline constexpr std::string_view CPKAppSelectorSpecialName = "CPKAppSelectorSpecialName";
inline constexpr std::string_view CPKAppSelectorBundleIdentifier = "CPKAppSelectorBundleIdentifier";
inline constexpr std::string_view CPKAppSelectorPath = "CPKAppSelectorPath";

// Hears the application chosen from a selector menu and keeps the menu's
// recent applications. An application item comes as a reference (its bundle
// identifier and path), a special source as its application's path and its
// identifier, a bundle chosen after "Select Application..." as its path.
// After every choice the menu reads the recent list, puts the chosen one
// first (the special source's identifier, else its bundle identifier, else
// its path; at most kAppSelectorRecentsLimit) and hands the list back.
class CPKAppSelectorMenuDelegate {
public:
    virtual ~CPKAppSelectorMenuDelegate() = default;
    virtual void sourceMenuDidSelectApplication(const std::string& path) = 0;
    virtual void sourceMenuDidSelectSpecialApplication(const std::string& path, const std::optional<std::string>& customName,
        const std::optional<MWImage>& customIcon) = 0;
    virtual void addApplicationWithRef(const std::shared_ptr<MWApplicationReference>& application) = 0;
    virtual void sourceMenuWillLoadRecents(std::vector<platform::foundation::Value>& recents) { (void)recents; }
    virtual void sourceMenuDidUpdateRecents(const std::vector<platform::foundation::Value>& recents) { (void)recents; }
    // The window "Select Application..." shows its panel on as a sheet; none shows it on its own.
    virtual std::shared_ptr<platform::appkit::Window> sourceMenuShouldPresentApplicationSelectorAsSheetInWindow() { return nullptr; }
};
inline constexpr size_t kAppSelectorRecentsLimit = 10;
inline constexpr std::string_view CPKAppSelectorSelectApplicationTitle = "Select Application...";

class CPKAppSelectorMenuTarget;

// An instance fills application selector menus (main thread); the class
// itself answers for the special sources (any thread).
class CPKAudioSourceMenu {
public:
    CPKAudioSourceMenu();
    ~CPKAudioSourceMenu();
    CPKAudioSourceMenu(const CPKAudioSourceMenu&) = delete;
    CPKAudioSourceMenu& operator=(const CPKAudioSourceMenu&) = delete;

    // Held weakly: whoever shows the menu keeps it.
    void setDelegate(std::weak_ptr<CPKAppSelectorMenuDelegate> delegate);
    std::shared_ptr<CPKAppSelectorMenuDelegate> delegate() const;
    // Empties `menu` and fills it with a header and the applications of each
    // section, sections apart by separators, leaving out the applications of
    // `excluded` (by bundle identifier, path or special source), and last
    // "Select Application...", which asks for an application bundle with an
    // open panel. Choosing an item tells the delegate. Headers have neither
    // target nor action.
    void updateAppSelectorMenu(const std::shared_ptr<platform::appkit::Menu>& menu,
        const platform::foundation::Dictionary& options,
        const std::vector<std::shared_ptr<MWApplicationReference>>& excluded);
    // The application an item's represented object names; none for anything else.
    static std::shared_ptr<MWApplicationReference> applicationForItem(const platform::foundation::Value& representedObject);

    // Replaces the list of special sources the menu leaves out.
    static void setDisabledSpecialSources(std::vector<std::string> identifiers);
    static std::vector<std::string> disabledSpecialSources();

    // A dictionary from the identifier of each special source the menu offers
    // to the path of the application that plays for it.
    static platform::foundation::Value specialSourcePaths();
    // Nothing when the identifier is no special source.
    static std::shared_ptr<CPKSpecialSource> sourceForSpecialApp(std::string_view identifier);
    // The special source's application, with the identifier as its custom name; nothing for no special source.
    static std::shared_ptr<MWApplicationReference> appRefForSpecialApp(std::string_view identifier);
    // The icon of the special source's application; nothing for no special source or no positive size.
    static std::optional<MWImage> iconForSpecialApp(std::string_view identifier, double size);

private:
    std::shared_ptr<CPKAppSelectorMenuTarget> m_target;
};

// The launch and termination notifications of the default notification centre.
inline constexpr std::string_view CPApplicationDidLaunchNotification = "CPApplicationDidLaunchNotification";
inline constexpr std::string_view CPApplicationDidTerminateNotification = "CPApplicationDidTerminateNotification";
// The text every such notification carries as its object, and the launch's user-info key.
const std::shared_ptr<const std::string>& CPApplicationNotificationObject();
inline constexpr std::string_view CPApplicationNotificationPIDKey = "pid";

// From the first call on, each application that starts or ends in the
// workspace's list posts one notification (a launch with its pid, a
// termination without); later calls do nothing. Any thread; returns 0.
int32_t CPApplicationNotificationsActivate();
