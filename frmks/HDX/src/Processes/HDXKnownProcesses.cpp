// HDXKnownProcesses: the exclusion lists, row for row, the built-in audio policies, and the query sets built from them.
#include "HDXKnownProcesses.h"

#include "HDXProcessName.h"

#include "platform/Foundation/Strings.h"

#include <unordered_map>
#include <unordered_set>

using platform::foundation::Dictionary;
using platform::foundation::Value;

// The last row is the capture server of the maker's recorder application.
std::vector<std::string> HDXProcessBundleIDExclusions = {
    "com.apple.50onPaletteServer",
    "com.apple.AddressBook.abd",
    "com.apple.AddressBook.sync",
    "com.apple.afp_mount",
    "com.apple.AppleFileServer",
    "com.apple.Automator_Launcher",
    "com.apple.BluetoothSetupAssistant",
    "com.apple.BluetoothUIServer",
    "com.apple.bomarchivehelper",
    "com.apple.CharPaletteServer",
    "com.apple.check_afp",
    "com.apple.Classic",
    "com.apple.ColorSyncScripting",
    "com.apple.ContentIndexing",
    "com.apple.CrashReporter",
    "com.apple.CrashSubmitter",
    "com.apple.databaseevents",
    "com.apple.DiskImageMounter",
    "com.apple.dock",
    "com.apple.dotmacfx",
    "com.apple.eap8021x.eaptlstrust",
    "com.apple.finder",
    "com.apple.FontSyncScripting",
    "com.apple.frameworks.diskimages.uiagent",
    "com.apple.helpviewer",
    "com.apple.iCal.AlarmScheduler",
    "com.apple.iCal.helper",
    "com.apple.iChatAgent",
    "com.apple.Image_Capture",
    "com.apple.ImageCaptureExtension2",
    "com.apple.ImageCaptureScripting",
    "com.apple.ImageCaptureWebServer",
    "com.apple.imageevents",
    "com.apple.IMPluginConverter",
    "com.apple.installer",
    "com.apple.isync.scheduler",
    "com.apple.iTunesHelper",
    "com.apple.JarLauncher",
    "com.apple.kcSync",
    "com.apple.keychainaccess",
    "com.apple.KeychainScripting",
    "com.apple.LanguageChooser",
    "com.apple.loginwindow",
    "com.apple.mcxd",
    "com.apple.MirrorAgent",
    "com.apple.MultiCDInstaller",
    "com.apple.NetworkDiagnostics",
    "com.apple.NetworkSetupAssistant",
    "com.apple.OBEXAgent",
    "com.apple.PopupDictDaemon",
    "com.apple.pppminiterm",
    "com.apple.print.PrinterProxy",
    "com.apple.QuickTime Updater",
    "com.apple.RemoteDesktopAgent",
    "com.apple.ScreenSaver.Engine",
    "com.apple.securityagent",
    "com.apple.SecurityFixer",
    "com.apple.SetupAssistant",
    "com.apple.SoftwareUpdate",
    "com.apple.speech.feedbackservicesserver",
    "com.apple.speech.recognition.SpeechStartup",
    "com.apple.speech.recognitionserver",
    "com.apple.syncserver",
    "com.apple.syncservices.ConflictResolver",
    "com.apple.syncservices.syncuid",
    "com.apple.SyndicationAgent",
    "com.apple.systemevents",
    "com.apple.systemuiserver.scriptrunner",
    "com.apple.systemuiserver",
    "com.apple.universalaccess",
    "com.apple.URLAccessScripting",
    "com.apple.URLMount.UIProxy.Proxy",
    "com.apple.UserNotificationCenter",
    "com.apple.VNCGuestRequest",
    "com.apple.WebDAVFS.webdav_cert_ui",
    "com.apple.windowclock",
    "com.unknown.by-creator.0x4150504C.0x646F636B",
    "com.unknown.by-creator.0x4150504C.0x69536179",
    "com.unknown.by-creator.0x4150504C.0x69746870",
    "com.unknown.by-creator.0x4150504C.0x6B636D72",
    "com.unknown.by-creator.0x4150504C.0x73657673",
    "com.unknown.by-creator.0x4150504C.0x73707266",
    "com.unknown.by-creator.0x4150504C.0x73797569",
    "com.unknown.by-creator.0x4150504C.0x756E6378",
    "com.unknown.by-creator.0x464E4452.0x4D414353",
    "com.unknown.by-name.iCalAlarmScheduler.app",
    "com.unknown.by-name.Resources",
    "com.unsanity.shapeshifter.cachemanager",
    "edu.mit.Kerberos.CCacheServer",
    "edu.mit.Kerberos.KerberosAgent",
    "edu.mit.Kerberos.KerberosApp",
    "com.apple.airport.diskagent",
    "com.apple.airport.helper",
    "com.apple.AirPortBaseStationAgent",
    "com.apple.AppleScriptRunner",
    "com.apple.AppleVNCServer",
    "com.apple.archiveutility",
    "com.apple.AutomatorRunner",
    "com.apple.AVRCPAgent",
    "com.apple.coreservices.uiagent",
    "com.apple.databaseevents",
    "com.apple.ExpansionSlotUtility",
    "com.apple.FileSyncAgent",
    "com.apple.FileSyncUI",
    "com.apple.FolderActionsDispatcher",
    "com.apple.LanguageChooser",
    "com.apple.ManagedClient",
    "com.apple.NetAuthAgent",
    "com.apple.PreferenceSync",
    "com.apple.print.add",
    "com.apple.print.PrintCenter",
    "com.apple.ProblemReporter",
    "com.apple.SecurityFixer",
    "com.apple.spotlight",
    "com.apple.verifieddownloadagent",
    "com.apple.ActivityMonitor",
    "com.apple.audio.AudioMIDISetup",
    "com.apple.BluetoothAudioAgent",
    "com.apple.Console",
    "com.apple.Xcode",
    "com.apple.dock.extra",
    "com.apple.quicklook.satellite",
    "com.apple.ShareKitHelper",
    "com.apple.talagent",
    "com.apple.AirPlayUIAgent",
    "com.apple.AppleSpell",
    "com.apple.appkit.xpc.openAndSavePanelService",
    "com.apple.MailServiceAgent",
    "com.apple.EscrowSecurityAlert",
    "com.apple.notificationcenterui",
    "com.apple.WebKit.Networking",
    "com.apple.TISwitcher",
    "com.apple.lateragent",
    "com.security.apple.Keychain-Circle-Notification",
    "com.apple.Spotlight",
    "com.apple.storeuid",
    "com.apple.wifi.WiFiAgent",
    "com.adobe.versioncueCS4.VCStatusMenu",
    "com.getdropbox.dropbox",
    "com.Growl.GrowlHelperApp",
    "uk.co.tla-systems.dragthing",
    "com.github.GitHub.Conduit",
    "com.velmora.ScheduleHelper",
    "com.velmora.capturo3.schedulehelper",
    "com.velmora.capturo3.CaptureServer",
};

// Entries are cut the same way as the names looked up, so 15 characters decide.
// "IMDPersistenceAgent" is stored as "IMDPersistenceA", and "com.apple.Input", exactly 15 long,
// covers any longer name that begins with it. A shorter entry matches a whole name: "ssh" does not
// exclude "sshd". Before adding a long name, check what else shares its first 15 characters.
std::vector<std::string> HDXProcessNameExclusions = {
    "asr",
    "automator",
    "auval",
    "bash",
    "bbedit",
    "blued",
    "draudiotool",
    "ibtool",
    "login",
    "mdimport",
    "mdworker",
    "mtnhome",
    "open",
    "osacompile",
    "osalang",
    "osascript",
    "pboard",
    "pbs",
    "Airdial Play",
    "screencapture",
    "sdp",
    "sips",
    "ssh-agent",
    "tiff2icns",
    "sleep",
    "backupd",
    "coreaudiod",
    "securityd",
    "BezelUIServer",
    "quicklookd",
    "rcd",
    "UserEventAgent",
    "QuickLookUIHelper",
    "warmd",
    "warmd_agent",
    "xpchelper",
    "accountsd",
    "AppleIDAuthAgent",
    "cfprefsd",
    "distnoted",
    "fontd",
    "launchd",
    "lsboxd",
    "ubd",
    "usernoted",
    "xpcd",
    "AirPort Base St",
    "bookstoreagent",
    "CalendarAgent",
    "CloudKeychainProxy",
    "CMFSyncAgent",
    "com.apple.appst",
    "com.apple.BKAge",
    "com.apple.Chara",
    "com.apple.hiser",
    "com.apple.IconS",
    "com.apple.Input",
    "crash-catcher",
    "CVMCompiler",
    "DataDetectorsDy",
    "dbfseventsd",
    "debugserver",
    "DiskUnmountWatcher",
    "helpd",
    "ibtoold",
    "identityservice",
    "imagent",
    "IMDPersistenceAgent",
    "librariand",
    "mdflagwriter",
    "printtool",
    "recentsd",
    "ScopedBookmarkAgent",
    "secd",
    "sharingd",
    "soagent",
    "SocialPushAgent",
    "spindump_agent",
    "ssh",
    "storeagent",
    "tccd",
    "USBAgent",
    "WiFiKeychainPro",
    "XcodeDeviceMoni",
    "cookied",
    "AppleMobileDevic",
    "nbagent",
    "LaterAgent",
    "PTPCamera",
    "om.apple.MediaLibraryService",
    "ath",
    "com.apple.CoreSi",
    "QuickLookSatelli",
    "com.apple.Commer",
    "ScreensharingAge",
    "storedownloadd",
    "storeassetd",
    "storelegacy",
    "storeaccountd",
    "AppleSpell",
    "com.apple.notifi",
    "diagnostics_agen",
    "nsurlstoraged",
    "nsurlsessiond",
    "com.apple.wifi.p",
    "iconservicessage",
    "cloudd",
    "askpermissiond",
    "fmfd",
    "CallHistorySyncH",
    "bird",
    "pkd",
};

namespace {

// Says which key a row's value is matched against. _audioPolicyDB() turns it into the record key
// "bundleID" or "name", and policyTables() sorts records by that key, so a new kind needs a change
// in both places.
enum class Match { BundleID, Name };

// One policy as plain constant data, so the table needs no construction at startup;
// _audioPolicyDB() turns it into dictionaries on first use.
struct PolicyRow {
    Match match;
    // Compared whole in either case. Unlike the exclusion names, a policy name is not cut to 15
    // characters, so it must be spelled out in full.
    const char* value;
    bool autostart;
    // Independent of autostart, though no current row sets both. Nothing here acts on either flag;
    // they are passed on in the policy dictionary.
    bool ignore;
};

// These rows are separate from the exclusion lists, and neither lookup consults the other:
// "com.apple.audio.AudioMIDISetup" and "imagent" appear in both. A row with two false flags still
// matters, because its lookup returns a policy with both flags false, where an unlisted process
// gets no policy at all.
constexpr PolicyRow kPolicyRows[] = {
    {Match::BundleID, "com.apple.AccessibilitySettingsSearchExtension", false, true},
    {Match::BundleID, "com.apple.AirPlayXPCHelper", false, false},
    {Match::BundleID, "com.apple.askpermission.AskToResponseExtension", false, true},
    {Match::BundleID, "com.apple.assistantd", false, false},
    {Match::BundleID, "com.apple.audio.AudioMIDISetup", false, false},
    {Match::BundleID, "com.apple.audiomxd", false, true},
    {Match::BundleID, "com.apple.avconferenced", false, false},
    {Match::BundleID, "com.apple.cloudpaird", false, true},
    {Match::BundleID, "com.barebones.bbedit", false, false},
    {Match::BundleID, "com.apple.TelephonyUtilities", false, false},
    {Match::BundleID, "com.apple.cmio.ContinuityCaptureAgent", false, true},
    {Match::BundleID, "com.apple.controlcenter", true, false},
    {Match::BundleID, "com.apple.audio.Core-Audio-Driver-Service.helper", false, true},
    {Match::BundleID, "com.apple.accessibility.heard", false, false},
    {Match::BundleID, "com.apple.mail", false, false},
    {Match::BundleID, "com.apple.mediaremoted", false, true},
    {Match::BundleID, "com.apple.MobileSMS", false, false},
    {Match::BundleID, "com.apple.Music", false, false},
    {Match::BundleID, "com.apple.photos.VideoConversionService", false, true},
    {Match::BundleID, "com.apple.PowerChime", false, true},
    {Match::BundleID, "com.apple.quicklook.QuickLookUIService", false, false},
    {Match::BundleID, "com.apple.QuickTimePlayerX", false, false},
    {Match::BundleID, "com.apple.Safari", false, false},
    {Match::BundleID, "com.apple.SiriSetup.SiriSetupSettingsIntents", false, true},
    {Match::BundleID, "com.apple.universalaccessd", false, true},
    {Match::BundleID, "com.apple.CoreSpeech", true, false},
    {Match::Name, "com.apple.audio.Core-Audio-Driver-Service", false, true},
    {Match::Name, "audioanalyticsd", false, true},
    {Match::Name, "cloudphotod", false, true},
    {Match::Name, "imagent", false, true},
    {Match::Name, "mediaanalysisd", false, true},
    {Match::Name, "nsattributedstringagent Graphics and Media", false, true},
    {Match::Name, "PerfPowerServices", false, true},
    {Match::Name, "replayd", false, false},
    {Match::Name, "systemstats", false, true},
    {Match::Name, "streamkeeper", false, true},
    {Match::Name, "textunderstandingd", false, true},
};

// Built from what the lists hold at the first query (function-local statics are once-only).
const std::unordered_set<std::string>& bundleIDSet()
{
    // The set merges the list's repeated rows, such as "com.apple.databaseevents", so duplicates
    // there do no harm. Comparison is case-sensitive, which is why "com.apple.spotlight" and
    // "com.apple.Spotlight" are separate rows. Changing the vector after this line has run has no
    // effect on lookups.
    static const std::unordered_set<std::string> set(HDXProcessBundleIDExclusions.begin(), HDXProcessBundleIDExclusions.end());
    return set;
}

const std::unordered_set<std::string>& nameSet()
{
    // The lambda lets the set be filled entry by entry and still be const. Each entry must go
    // through the same HDXComparableProcessName as the query in isProcessExcludedWithName; an
    // uncut 16-character entry such as "AppleMobileDevic" could never equal a query cut to 15.
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> names;
        for (const std::string& name : HDXProcessNameExclusions)
            names.insert(HDXComparableProcessName(name));
        return names;
    }();
    return set;
}

// The policy records indexed twice, so a lookup costs one hash probe per key instead of a walk
// through the records. A record goes into the map for the key it carries.
struct PolicyTables {
    std::unordered_map<std::string, Dictionary> byBundleID;
    std::unordered_map<std::string, Dictionary> byName;
};

const PolicyTables& policyTables()
{
    // The first call builds the record database too, since the loop below asks _audioPolicyDB()
    // for it. That function does not call back here, so the two once-only initializations cannot
    // wait on each other.
    static const PolicyTables tables = [] {
        PolicyTables built;
        for (const Value& record : *HDXKnownProcesses::_audioPolicyDB().array()) {
            // A record without a dictionary under "policy" is skipped, so a lookup never returns
            // an entry that lacks one.
            const Value* policy = record.find("policy");
            if (!policy || !policy->dictionary())
                continue;
            // Assignment through operator[] means a later record with the same identifier would
            // replace an earlier one, so the order of rows would decide between duplicates. The
            // current rows hold none.
            if (const Value* bundleID = record.find("bundleID"); bundleID && bundleID->string())
                built.byBundleID[*bundleID->string()] = *policy->dictionary();
            if (const Value* name = record.find("name"); name && name->string())
                built.byName[*name->string()] = *policy->dictionary();
        }
        return built;
    }();
    return tables;
}

} // namespace

// The whole identifier must match: "com.apple.dock" does not cover "com.apple.dock.extra", which
// has a row of its own. A null identifier is not excluded.
bool HDXKnownProcesses::isProcessExcludedWithBundleID(const std::string* bundleID)
{
    return bundleID && bundleIDSet().contains(*bundleID);
}

bool HDXKnownProcesses::isProcessExcludedWithName(const std::string* name)
{
    // The null test has to come first, as the name is dereferenced to be cut. The cut applies to
    // the query exactly as it did to the stored entries.
    return name && nameSet().contains(HDXComparableProcessName(*name));
}

// Either match is enough, and the name is not examined once the identifier has matched. With both
// null the answer is false, so a process that cannot be identified is not excluded.
bool HDXKnownProcesses::isProcessExcluded(const std::string* bundleID, const std::string* name)
{
    return isProcessExcludedWithBundleID(bundleID) || isProcessExcludedWithName(name);
}

// The reference stays valid for the rest of the program because it names a function-local static.
// Records keep the order of kPolicyRows.
const Value& HDXKnownProcesses::_audioPolicyDB()
{
    static const Value database = [] {
        platform::foundation::Array records;
        for (const PolicyRow& row : kPolicyRows) {
            // Both keys are written even when their flags are false, so a reader of a built-in
            // policy can count on finding them.
            Dictionary policy {{Value(HDXProcessPolicyAutostartKey), Value(row.autostart)},
                {Value(HDXProcessPolicyIgnoreKey), Value(row.ignore)}};
            // The row for Safari becomes {"bundleID": "com.apple.Safari", "policy": {"autostart":
            // false, "ignore": false}}. The texts "bundleID", "name" and "policy" must stay the
            // same as those policyTables() looks for, or its maps would come out empty.
            records.append(Value(Dictionary {{Value(row.match == Match::BundleID ? "bundleID" : "name"), Value(row.value)},
                {Value("policy"), Value(std::move(policy))}}));
        }
        return Value(std::move(records));
    }();
    return database;
}

// The identifier has priority: once it is found, the name is not looked at. An identifier that is
// given but not listed falls through to the name, so an unlisted identifier with the name
// "imagent" yields autostart false and ignore true.
std::optional<Dictionary> HDXKnownProcesses::audioPolicyForBundleID(const std::string* bundleID, const std::string* name)
{
    const PolicyTables& tables = policyTables();
    // The null checks allow a caller to pass whichever key it has; the tables themselves are built
    // even when both are null.
    if (bundleID)
        if (auto found = tables.byBundleID.find(*bundleID); found != tables.byBundleID.end())
            return found->second;
    if (name)
        if (auto found = tables.byName.find(*name); found != tables.byName.end())
            return found->second;
    return std::nullopt;
}
