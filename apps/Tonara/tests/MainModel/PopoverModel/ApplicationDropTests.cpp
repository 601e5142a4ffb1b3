// Applications dropped on the popover's section lists: which dropped items name which applications (payloads of
// the application type, Finder files), which are refused, what the target section makes of them and where they
// land; and an application made a favourite from the add-favourite menu.
#include "MainPopoverModelTesting.h"

#include <fstream>

#include "MWApplicationReference+TNAudio.h"
#include "QXListDropImport.h"
#include "QXSelection.h"
#include "TNAudioPolicy.h"
#include "TNDropPayloads.h"
#include "TNSourceDrops.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/Foundation/URL.h"

using namespace mainmodeltesting;
using platform::foundation::Data;
using platform::foundation::URL;

namespace {

using Provider = std::shared_ptr<platform::appkit::ItemProvider>;

// Feeds dropped items to the popover's model and checks which application sources come out and
// where the source list then puts them. The fixture writes small application bundles and other
// files into a scratch folder and wraps their paths as item providers, either as plain file URLs
// or as payloads of the application type. Importing turns providers into sources, and a separate
// insertion gives those sources their section and position. The tests go through the one main
// source list, so sources made by an earlier step are still there for a later one.
class ApplicationDrops : public MainPopoverModelTest {
protected:
    ApplicationDrops()
    {
        // Drops resolve sources in the application's one source list.
        sources = SourceList::main();
        start();
        TNModelSource::registerStorableClasses();
        player = bundle("Player", "com.example.player");
        // The name already ends in .APP and is used as it stands, so the extension has to be
        // recognised whatever its case.
        shouter = bundle("SHOUTER.APP", "com.example.shouter", false);
        // It lies in the scratch folder like the others, so only its bundle identifier marks it as
        // the application itself.
        itself = bundle("Tonara", TNAppModelSource::kOwnBundleID);
        for (const std::string& entry : TNAudioPolicy::neverCapture()) {
            // The policy's list also holds entries of other forms. One with a dot and no slash has
            // the form of a bundle identifier and can be written into a bundle; the first such
            // entry is enough. If there is none, the path stays empty.
            if (entry.find('.') != std::string::npos && entry.find('/') == std::string::npos) {
                refused = bundle("Refused", entry);
                break;
            }
        }
        folder = (std::filesystem::path(defaults.path()) / "Folder").string();
        // A bundle is a directory as well, so this plain folder shows that being a directory does
        // not make something an application.
        std::filesystem::create_directories(folder);
        document = (std::filesystem::path(defaults.path()) / "notes.txt").string();
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test reads it.
        std::ofstream(document) << "notes";
        // Only the path is made; nothing is created there, although the name ends like an
        // application's.
        gone = (std::filesystem::path(defaults.path()) / "Gone.app").string();
    }

    // An application bundle with its identifier in the test's folder.
    std::string bundle(const std::string& name, const std::string& bundleID, bool addExtension = true)
    {
        const std::filesystem::path path = std::filesystem::path(defaults.path()) / (addExtension ? name + ".app" : name);
        // The folders must exist first, because an output stream creates a file but not the
        // directories above it.
        std::filesystem::create_directories(path / "Contents");
        // The identifier is the only key written, so whatever else an import needs to know cannot
        // come from this property list.
        std::ofstream(path / "Contents" / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
            << bundleID << "</string></dict></plist>\n";
        return path.string();
    }
    static Provider finderFile(const std::string& path) { return QXListDropImport::itemProvider(URL::fileURL(path)); }
    // A drag of the application type, with the file URL it also carries, if any.
    static Provider dragged(const Data& payload, const std::optional<std::string>& fileURLOf = std::nullopt)
    {
        // The application payload goes in first and the file URL after it. The two may name
        // different applications, which lets a test see which of them was used.
        QXListDropImport::DataByType data{{kApplicationContentType, payload}};
        if (fileURLOf)
            data.emplace_back(platform::appkit::ContentType::kFileURL, Data::fromString(URL::fileURL(*fileURLOf).description()));
        return QXListDropImport::itemProvider(data);
    }
    static Data urlText(const std::string& path) { return Data::fromString(URL::fileURL(path).description()); }
    static std::vector<std::string> bundleIDs(const std::vector<std::shared_ptr<TNAppModelSource>>& imported)
    {
        std::vector<std::string> ids;
        for (const auto& source : imported)
            ids.push_back(source->appRef() && source->appRef()->bundleID() ? *source->appRef()->bundleID() : "?");
        // A source without a reference or an identifier shows up as a question mark, so the
        // comparison fails with a readable list instead of reading an empty optional.
        return ids;
    }
    // Where the given sources stand among the shown applications, in that order (the special sources are listed too).
    std::vector<std::shared_ptr<TNAppModelSource>> shownOf(const std::vector<std::shared_ptr<TNAppModelSource>>& wanted) const
    {
        std::vector<std::shared_ptr<TNAppModelSource>> shown;
        // The result follows the order of the source list, not that of the argument, so comparing
        // it with a list of expected sources checks their positions. A wanted source that is not
        // shown is simply absent.
        for (const auto& source : sources->shownAppSources()) {
            if (std::find(wanted.begin(), wanted.end(), source) != wanted.end())
                shown.push_back(source);
        }
        return shown;
    }
    // A favourite listed in the application's source list.
    std::shared_ptr<TNAppModelSource> listed(const std::string& name)
    {
        auto source = favourite(name);
        return source;
    }

    std::string player, shouter, itself, refused, folder, document, gone;
};

} // namespace

TEST_F(ApplicationDrops, EachDroppedItemBringsTheApplicationsItNamesAndNothingElse)
{
    // Without this check an empty path would stand in for the refused application, and those cases
    // would no longer test the policy.
    ASSERT_FALSE(refused.empty()) << "the policy names applications never captured";
    auto music = listed("Music");
    const std::string musicID = *music->appRef()->bundleID();
    const std::string deviceUID = sources->deviceSources().front()->uid();
    auto reference = MWApplicationReference::initWithPath(player);

    struct Case {
        const char* what;
        std::vector<Provider> providers;
        std::vector<std::string> bundleIDs;
    };
    // A payload that names a usable application decides the result by itself. When it names the
    // application itself or a device source, the file URL beside it is used instead, so both of
    // those cases yield the player. With no usable payload and no file the result is empty.
    const Case cases[] = {
        {"a Finder drop of a folder and two applications, one named in capitals",
            {finderFile(folder), finderFile(player), finderFile(shouter)}, {"com.example.player", "com.example.shouter"}},
        {"a payload naming an application file", {dragged(urlText(player))}, {"com.example.player"}},
        {"a payload naming a listed source", {dragged(Data::fromString(music->uid()))}, {musicID}},
        {"an archived application reference", {dragged(*TNEncodeApplicationReferenceForDrop(reference))}, {"com.example.player"}},
        {"a payload naming the application itself: its file only",
            {dragged(urlText(itself), player)}, {"com.example.player"}},
        {"a payload naming a device source: its file only", {dragged(Data::fromString(deviceUID), player)}, {"com.example.player"}},
        {"an empty payload", {dragged(Data())}, {}},
        {"a document", {finderFile(document)}, {}},
        {"a payload naming a document", {dragged(urlText(document))}, {}},
        {"an application never captured, by file", {finderFile(refused)}, {}},
        {"an application never captured, by payload", {dragged(urlText(refused))}, {}},
        {"an application file that is gone", {finderFile(gone)}, {}},
        {"the application itself, from the Finder", {finderFile(itself)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty result does not tell why an item was refused; the messages are compared in the
        // next test. The cases share one model, so the player is imported several times and must
        // still come back once for each drop.
        EXPECT_EQ(bundleIDs(model->importApplicationsFrom(c.providers, false)), c.bundleIDs);
    }
}

TEST_F(ApplicationDrops, TheApplicationPayloadIsRefusedWithItsMessage)
{
    const std::string deviceUID = sources->deviceSources().front()->uid();
    const struct {
        const char* what;
        Data payload;
        const char* error;
    } cases[] = {
        {"no text", Data(), kInvalidApplicationDrop},
        {"a document", urlText(document), kDroppedFileIsNoApplication},
        {"the application itself", urlText(itself), kCannotDropIntoItself},
        {"an application never captured", urlText(refused), kDroppedApplicationRefused},
        {"a device source's uid", Data::fromString(deviceUID), kDroppedApplicationUnresolved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The payload is resolved directly, without a provider or a file URL to fall back on, so
        // each refusal comes out as an error.
        auto dropped = TNApplicationDrop(c.payload);
        // Stops here if the drop succeeded, since there would then be no error to read.
        ASSERT_FALSE(dropped);
        EXPECT_EQ(dropped.error().message, c.error);
    }
}

TEST_F(ApplicationDrops, ADropOnTheApplicationsMakesFavouritesWhereItLandsAndOnTheExcludedListExclusions)
{
    auto first = listed("First");
    auto last = listed("Last");
    // The shouter comes before the player, the reverse of their alphabetical order, so a list
    // sorted by name could not pass for drop order.
    const std::vector<Provider> finder{finderFile(shouter), finderFile(player)};

    std::vector<std::shared_ptr<TNAppModelSource>> imported = model->importApplicationsFrom(finder, false);
    ASSERT_EQ(imported.size(), 2u);
    for (const auto& source : imported)
        EXPECT_TRUE(source->faved());
    // Below the first of the two listed.
    const auto shown = sources->shownAppSources();
    // The position counts all shown sources, special ones included, so it is looked up rather than
    // fixed. If the first favourite stood at index 2, the drop would land at 3.
    const long below = long(std::find(shown.begin(), shown.end(), first) - shown.begin()) + 1;
    sources->qxInsertForDrop({imported.begin(), imported.end()}, below, std::string(SourceList::kApplicationsSection));
    const std::vector<std::shared_ptr<TNAppModelSource>> mine{first, last, imported[0], imported[1]};
    const std::vector<std::shared_ptr<TNAppModelSource>> expected{first, imported[0], imported[1], last};
    const auto placed = shownOf(mine);
    EXPECT_EQ(placed, expected) << "in drop order at the drop position";

    // The same two files now go to the excluded list. The flag already keeps the import from
    // making favourites, and the exclusion is checked once the sources are inserted into that
    // section.
    imported = model->importApplicationsFrom(finder, true);
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_FALSE(imported[0]->faved()) << "an exclusion is no favourite";
    sources->qxInsertForDrop({imported.begin(), imported.end()}, 0, std::string(SourceList::kExcludedSection));
    EXPECT_TRUE(imported[0]->isExcluded());
    EXPECT_TRUE(imported[1]->isExcluded());
    // The count shows that each application is excluded once, although both were imported before
    // as favourites.
    EXPECT_EQ(sources->excludedAppSources().size(), 2u);
}

TEST_F(ApplicationDrops, AnAddedFavouriteComesLastWithItsMenuBarItemAndIsTheAnchor)
{
    auto music = listed("Music");
    auto video = listed("Video");
    auto mail = listed("Mail");
    // Switched off first, so that finding it on afterwards can only come from adding the
    // favourite.
    music->setMenuBar(false);
    // Reads the source list afresh at each call, so the same expression serves before and after a
    // change.
    const auto order = [&] { return shownOf({music, video, mail}); };
    using Order = std::vector<std::shared_ptr<TNAppModelSource>>;
    // Music was listed before the other two and already has a source. That same source must come
    // back and move to the end, with no second one made.
    EXPECT_EQ(model->addFavoriteWithReference(music->appRef()), music) << "the source it has";
    EXPECT_TRUE(music->faved());
    EXPECT_TRUE(music->menuBar());
    EXPECT_EQ(order(), (Order{video, mail, music}));
    EXPECT_EQ(sources->shownAppSources().back(), music);
    EXPECT_EQ(model->selection()->selectedUIDs(), std::vector<std::string>{music->uid()});
    EXPECT_EQ(model->selection()->anchorUID(), music->uid());
    EXPECT_EQ(model->selection()->revealUID(), music->uid());
    EXPECT_EQ(model->addFavoriteWithReference(music->appRef()), music);
    EXPECT_EQ(order(), (Order{video, mail, music})) << "again: still last";

    // No source exists yet for this application, so one has to be created, unlike the case above.
    auto fresh = model->addFavoriteWithReference(MWApplicationReference::initWithPath(player));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(sources->shownAppSources().back(), fresh) << "a new source, listed last";
    EXPECT_FALSE(model->addFavoriteWithReference(MWApplicationReference::initWithPath(refused))) << "never captured";
}
