// TNSwizzleScan: the registered categories' installers, and member exchange by name.
#include "TNSwizzleScan.h"

#include <utility>
#include <vector>

#include "platform/ObjectRuntime/MemberTable.h"

#include "TNScrollView.h"
#include "TNWindowExchanges.h"

namespace {

struct Category {
    std::string name;
    std::function<void()> install;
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

void registerSwizzlingCategory(std::string name, std::function<void()> vlDoSwizzle)
{
    for (const Category& category : categories()) {
        if (category.name == name)
            return;
    }
    categories().push_back({std::move(name), std::move(vlDoSwizzle)});
}

void runSwizzleScan()
{
    // A copy: an installer may register another category.
    const std::vector<Category> now = categories();
    for (const Category& category : now)
        category.install();
}

bool swizzleInstanceMethods(const platform::runtime::RuntimeClass& cls, std::string_view original, std::string_view replacement)
{
    using platform::runtime::MemberTable;
    if (!MemberTable::defines(cls, original) || !MemberTable::defines(cls, replacement))
        return false;
    return MemberTable::exchange(cls, original, cls, replacement);
}
