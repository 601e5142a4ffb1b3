// TNSwizzleScan: the registered categories' installers, and member exchange by name.
#include "TNSwizzleScan.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/ObjectRuntime/MemberTable.h"

#include "TNRunEnvironment.h"
#include "TNScrollView.h"
#include "TNWindowExchanges.h"

namespace {

// Keeps one process-wide list of named installers and runs them in two ways: runSwizzleScan calls
// every one each time, while installOverrideCategories filters by image and remembers the names it
// has already handled. Both work from snapshots, so an installer may add to the list while it is
// being run.
struct Category {
    std::string name;
    std::function<void()> install;
    OverrideImage image = OverrideImage::Application;
};

// Main thread; never destroyed. The categories this library holds come first.
std::vector<Category>& categories()
{
    static auto* registered = new std::vector<Category> {
        {"NSWindow(VLWindowExchanges)", [] { TNWindowExchanges::vlDoSwizzle(); }},
        {"NSScrollView(TNScrollExchanges)", [] { TNScrollExchanges::vlDoSwizzle(); }},
    };
    return *registered;
}

} // namespace

void registerSwizzlingCategory(std::string name, std::function<void()> vlDoSwizzle, OverrideImage image)
{
    // The first registration of a name wins; a second one is dropped together with its installer
    // and image.
    for (const Category& category : categories()) {
        if (category.name == name)
            return;
    }
    categories().push_back({std::move(name), std::move(vlDoSwizzle), image});
}

void runSwizzleScan()
{
    // A copy: an installer may register another category.
    const std::vector<Category> now = categories();
    for (const Category& category : now)
        category.install();
}

std::vector<std::string> classesAdoptingOverrideProtocol(bool runningForPreviews)
{
    std::vector<std::string> names;
    for (const Category& category : categories()) {
        // Outside previews, a category registered as OverrideImage::Other is left out, and so
        // installOverrideCategories does not mark it as installed.
        if (runningForPreviews || category.image == OverrideImage::Application)
            names.push_back(category.name);
    }
    return names;
}

void installOverrideCategories()
{
    // Main thread; never destroyed.
    static auto* installed = new std::set<std::string>();
    for (const std::string& name : classesAdoptingOverrideProtocol(isRunningForPreviews())) {
        // The name is recorded before its installer runs, so an installer that calls
        // installOverrideCategories again does not start itself a second time.
        if (!installed->insert(name).second)
            continue;
        // Looked up again: an installer may register another category.
        for (const Category& category : std::vector<Category>(categories())) {
            if (category.name == name)
                category.install();
        }
    }
}

bool swizzleInstanceMethods(const platform::runtime::RuntimeClass& cls, std::string_view original, std::string_view replacement)
{
    using platform::runtime::MemberTable;
    // Both members are checked before anything changes, so a missing one leaves the table as it
    // was.
    if (!MemberTable::defines(cls, original) || !MemberTable::defines(cls, replacement))
        return false;
    return MemberTable::exchange(cls, original, cls, replacement);
}
