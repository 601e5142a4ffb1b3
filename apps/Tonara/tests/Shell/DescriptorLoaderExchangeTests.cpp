// DescriptorLoaderExchangeTests: the framework's descriptor info always offers the headphone equaliser.
#include "TNDescriptorLoaderExchange.h"

#include <gtest/gtest.h>

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Runs tnLoadJavaScriptInfo over a table of descriptor infos and compares each whole result with
// the expected one. Most inputs and expected results are built by lists(), so losing an entry
// beside the two lists fails a row just as a wrong list does. The rows share no state, and each is
// named in the trace when it fails.
constexpr const char* kUID = "com.velmora.HeadphoneEQ";

// Puts the entries under PXVLDescriptors beside a Balance entry, which has to come through
// untouched.
Value lists(Dictionary entries)
{
    return Value(Dictionary{{"Balance", Value(Dictionary{{"name", "Balance"}})}, {"PXVLDescriptors", Value(std::move(entries))}});
}

} // namespace

TEST(DescriptorLoaderExchange, TheHeadphoneEqualiserIsAllowedAndNeverDenied)
{
    const Value allowed = Value(Dictionary{{kUID, "HeadphoneEQ"}});
    struct Row {
        const char* name;
        Value info;
        Value expected;
    };
    // An existing entry for the key is overwritten, "Other" becoming "HeadphoneEQ". An allowList
    // that is no dictionary is replaced, while a denyList of another shape stays as it is and a
    // missing one is not created.
    const Row rows[] = {
        {"denied and not allowed",
            lists({{"denyList", Value(Dictionary{{kUID, "HeadphoneEQ"}, {"com.velmora.Dehum", "Dehum"}})},
                {"allowList", Value(Dictionary{{"com.velmora.Pan", "Pan"}})}}),
            lists({{"denyList", Value(Dictionary{{"com.velmora.Dehum", "Dehum"}})},
                {"allowList", Value(Dictionary{{"com.velmora.Pan", "Pan"}, {kUID, "HeadphoneEQ"}})}})},
        {"already allowed under another name", lists({{"allowList", Value(Dictionary{{kUID, "Other"}})}}),
            lists({{"allowList", allowed}})},
        {"no allow list", lists({{"denyList", Value(Dictionary{{kUID, "HeadphoneEQ"}})}}),
            lists({{"denyList", Value(Dictionary())}, {"allowList", allowed}})},
        {"an allow list of another shape", lists({{"allowList", "HeadphoneEQ"}, {"denyList", "all"}}),
            lists({{"allowList", allowed}, {"denyList", "all"}})},
        {"no lists at all", Value(Dictionary{{"Balance", Value(Dictionary{{"name", "Balance"}})}}),
            lists({{"allowList", allowed}})},
        {"lists of another shape", Value(Dictionary{{"Balance", Value(Dictionary{{"name", "Balance"}})}, {"PXVLDescriptors", 3}}),
            lists({{"allowList", allowed}})},
        {"an info that is no dictionary", Value("broken"), Value("broken")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tnLoadJavaScriptInfo(row.info), row.expected);
    }
}
