// DictionaryUnarchivingTests: property-list dictionaries out of keyed archives, and what is refused with a reason.
#include "MWDictionaryUnarchiving.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/Set.h"
#include "platform/Foundation/URL.h"

using namespace platform::foundation;

namespace {

// Archives values and reads them back through vlUnsecureUnarchivedFromData, which gives either a
// dictionary or an error with a domain, a code and a message. This helper makes the archives for
// both tests. When archiving fails it records the failure and returns empty data, so the failed
// result is never dereferenced.
Data archived(const Value& root)
{
    auto data = KeyedArchiver::archivedData(root);
    EXPECT_TRUE(data) << data.error().message;
    return data ? *data : Data();
}

} // namespace

TEST(DictionaryUnarchiving, PropertyListValuesAtAnyDepthDecode)
{
    // The date, the set, the bytes and the null sit below the root, so decoding has to accept
    // these classes inside containers as well as at the top.
    const Dictionary stored {
        {"name", "Tonara"},
        {"count", 3},
        {"nested", Value(Dictionary {{"list", Value(Array {1.5, Value(Data {1, 2, 3}), Value(nullptr)})},
                       {"when", Value(Date {100})}, {"tags", Value(Set {"a", "b"})}})},
    };
    auto decoded = vlUnsecureUnarchivedFromData(archived(Value(stored)));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, stored);
}

TEST(DictionaryUnarchiving, AClassOutsideThePropertyListClassesIsRefusedWithAReason)
{
    struct Row {
        const char* name;
        Data archive;
        int64_t code;
        const char* reason;   // a part of the message
    };
    // The first two rows have a valid root with one refused class inside it, the second one two
    // levels down, in an array. In the third the elements are fine and the root itself is wrong.
    const Row rows[] = {
        {"a URL inside the dictionary", archived(Value(Dictionary {{"link", Value(URL::fileURL("/x"))}})),
            kCoderReadCorruptError, "NSURL"},
        {"an error deep inside", archived(Value(Dictionary {{"a", Value(Array {Value(ErrorValue("d", 1))})}})),
            kCoderReadCorruptError, "NSError"},
        {"a root that is no dictionary", archived(Value(Array {1, 2})), kCoderReadCorruptError, "dictionary"},
        {"bytes that are no archive", Data {'n', 'o', 'p', 'e'}, kCoderReadCorruptError, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = vlUnsecureUnarchivedFromData(row.archive);
        // Must stop the test on failure, because the lines below read error(), which a decoded
        // result does not have.
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, kCocoaErrorDomain);
        EXPECT_EQ(decoded.error().code, row.code);
        EXPECT_NE(decoded.error().message.find(row.reason), std::string::npos) << decoded.error().message;
    }
}
