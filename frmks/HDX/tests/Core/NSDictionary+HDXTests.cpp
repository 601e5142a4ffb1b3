// NSDictionary+HDXTests: typed and defaulted reads, safe stores and the store-archive forms.
#include "NSDictionary+HDX.h"

#include "HDXStoreArchiver.h"
#include "NSData+HDX.h"

#include "platform/Foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

namespace {

using namespace platform::foundation;

// Shared by the typed and the defaulted reads, and constant so that no test can change what
// another one sees. "five" and "ratio" hold numbers written as text, which is where the two ways
// of reading differ.
const Dictionary kEntries{
    {"five", "5"},
    {"number", int32_t(7)},
    {"flag", true},
    {"nested", Dictionary{{"x", int32_t(1)}}},
    {"list", Array{"a"}},
    {"bytes", Data{0x01}},
    {"ratio", "0.25"},
};

TEST(NSDictionaryHDX, TypedReadsYieldOnlyTheirKind)
{
    // A typed read does not convert: "5" is a string, so asking for a number gives null. The
    // defaulted read in the next test turns the same entry into 5.
    EXPECT_EQ(hdx_numberForKey(kEntries, "five"), nullptr);
    ASSERT_NE(hdx_numberForKey(kEntries, "number"), nullptr);
    EXPECT_EQ(*hdx_numberForKey(kEntries, "number"), Value(int32_t(7)));
    // Booleans are numbers on the platform.
    EXPECT_NE(hdx_numberForKey(kEntries, "flag"), nullptr);
    EXPECT_NE(hdx_dictionaryForKey(kEntries, "nested"), nullptr);
    EXPECT_EQ(hdx_dictionaryForKey(kEntries, "list"), nullptr);
    EXPECT_NE(hdx_arrayForKey(kEntries, "list"), nullptr);
    EXPECT_NE(hdx_dataForKey(kEntries, "bytes"), nullptr);
    // The same holds the other way round: the number 7 is not rendered as text.
    EXPECT_EQ(hdx_stringForKey(kEntries, "number"), nullptr);
    EXPECT_EQ(*hdx_stringForKey(kEntries, "five"), "5");
    // Leaving out the kind lifts only the check on the type. A missing key still gives null.
    EXPECT_EQ(hdx_objectForKey(kEntries, "missing", std::nullopt), nullptr);
    // No kind: whatever is stored.
    EXPECT_EQ(*hdx_objectForKey(kEntries, "nested", std::nullopt), *kEntries.find("nested"));
}

TEST(NSDictionaryHDX, DefaultedReadsConvertNumbersAndStrings)
{
    struct Row { const char* key; int32_t intValue; double doubleValue; bool boolValue; };
    // The defaults -1 and -1.5 match no stored entry, so a row that expects them shows the
    // fallback, and the others show a conversion. "ratio" is text: it gives 0.25 as a double and
    // is cut to 0 as an int, not replaced by -1.
    const Row rows[] = {
        {"five", 5, 5.0, true},
        {"number", 7, 7.0, true},
        {"flag", 1, 1.0, true},
        {"ratio", 0, 0.25, false},
        {"nested", -1, -1.5, false},  // A dictionary does not convert: the default.
        {"missing", -1, -1.5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(hdx_intForKey(kEntries, row.key, -1), row.intValue);
        EXPECT_EQ(hdx_doubleForKey(kEntries, row.key, -1.5), row.doubleValue);
        // The expected float is narrowed from the double column. Exact comparison works because 5,
        // 7, 1, 0.25 and -1.5 all have exact float forms.
        EXPECT_EQ(hdx_floatForKey(kEntries, row.key, -1.5f), static_cast<float>(row.doubleValue));
        EXPECT_EQ(hdx_boolForKey(kEntries, row.key, false), row.boolValue);
    }
    // Defaulted reads of strings and data convert nothing: the number 7 gives "fallback", not "7",
    // and the text "5" gives the default byte.
    EXPECT_EQ(hdx_stringForKey(kEntries, "number", std::string("fallback")), "fallback");
    EXPECT_EQ(hdx_dataForKey(kEntries, "five", Data{0x09}), (Data{0x09}));
}

TEST(NSDictionaryHDX, SafeSetStoresOnlyWithBothPresent)
{
    Dictionary dictionary;
    const Value key("k");
    const Value object(int32_t(1));
    // The object comes before the key in this call. If either is null, the dictionary must stay
    // empty.
    hdx_safeSetObject(dictionary, nullptr, &key);
    hdx_safeSetObject(dictionary, &object, nullptr);
    EXPECT_TRUE(dictionary.empty());
    hdx_safeSetObject(dictionary, &object, &key);
    EXPECT_EQ(dictionary, (Dictionary{{"k", int32_t(1)}}));
}

TEST(NSDictionaryHDX, StoreArchivePagesDecodeToTheSameDictionary)
{
    const Dictionary reply{{"states", Array{Dictionary{{"pid", int32_t(42)}}}}, {"ok", true}};
    // Starts at a value that is not the answer, so the check further down shows that the call
    // really wrote the length.
    uint32_t length = 7;
    // The caller owns the returned pages and must unmap them with the length it was given.
    void* pages = hdx_storeArchiveDataMIG(reply, length);
    ASSERT_NE(pages, nullptr);
    auto archive = hdx_storeArchiveData(reply);
    ASSERT_TRUE(archive.ok());
    // The length counts the bytes of the archive and is not rounded up to whole pages. Unmapping
    // still works with it, because munmap covers each page the range touches.
    EXPECT_EQ(length, archive->size());

    // Decoding has to come before the unmapping. The result is compared only afterwards, so it
    // must not point into the pages.
    auto decoded = hdx_unarchiveDictionaryMIG(pages, length);
    munmap(pages, length);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*decoded, reply);

    // A value the format cannot hold makes no pages.
    length = 7;
    // On failure the result is null and the length is set from 7 to 0, so there is nothing to
    // unmap.
    EXPECT_EQ(hdx_storeArchiveDataMIG(Dictionary{{"when", Date{0}}}, length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(NSDataHDX, UnarchiveDictionaryRefusesEverythingButADictionary)
{
    // Takes the archive out of its result without a check, so it may be given only values the
    // store format can hold.
    const auto storeArchive = [](const Value& value) { return *HDXStoreArchiver::archivedDataWithObject(value); };
    struct Row { const char* name; Data data; };
    // The first two rows are well-formed archives with the wrong kind at the top. The rest are
    // damaged, cut short, of neither form, or empty.
    const Row rows[] = {
        {"an array", storeArchive(Array{})},
        {"a string", storeArchive("x")},
        {"a broken store archive", Data{'b', 's', 't', 'o', 'r', 'e', '0', '0', 0x04, 0x09}},
        {"the magic alone", Data{'b', 's', 't', 'o', 'r', 'e', '0', '0'}},
        {"neither archive form", Data::fromString("not an archive")},
        {"nothing", Data{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = hdx_unarchiveDictionary(row.data.bytes());
        ASSERT_FALSE(decoded.ok());
        // Domain, code and message are the same for each row, so a caller cannot tell a wrong
        // top-level kind from damaged bytes.
        EXPECT_EQ(decoded.error().domain, "HDXErrorDomain");
        EXPECT_EQ(decoded.error().code, -1);
        EXPECT_EQ(decoded.error().message, "unarchive failed");
    }
    // The same helper with a dictionary at the top decodes, which shows that the refusals above do
    // not come from how the archives are made. The temporary archive lives until the end of this
    // statement, so its bytes stay valid during the call.
    auto dictionary = hdx_unarchiveDictionary(storeArchive(Dictionary{{"a", true}}).bytes());
    ASSERT_TRUE(dictionary.ok());
    EXPECT_EQ(*dictionary, (Dictionary{{"a", true}}));
}

TEST(NSDataHDX, UnarchiveDictionaryReadsKeyedArchivesOfReplyKinds)
{
    // Mixes the kinds a reply may carry, among them an error with its own dictionary, a URL and a
    // null value. Each must come back equal, the null as a stored entry and not as a missing key.
    const Dictionary reply{{"config", Dictionary{{"uid", "u"}, {"rates", Array{44100.0, 48000.0}}}},
        {"error", Value(ErrorValue("D", 3, Dictionary{{"NSLocalizedDescription", "m"}}))},
        {"url", *URL::fromString("file:///tmp/x")}, {"none", Value()}, {"set", Set{"a"}}, {"bytes", Data{0x01}}};
    uint32_t length = 0;
    void* pages = hdx_archiveDataMIG(reply, length);
    ASSERT_NE(pages, nullptr);
    // The same call decoded store archive pages in an earlier test, so it accepts both archive
    // forms.
    auto decoded = hdx_unarchiveDictionaryMIG(pages, length);
    munmap(pages, length);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*decoded, reply);

    struct Row { const char* name; Value root; };
    const Row refused[] = {
        {"an array at the top", Array{"x"}},
        // Dates are not among the kinds a reply may carry.
        {"a date inside", Dictionary{{"when", Date{1}}}},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        auto archive = KeyedArchiver::archivedData(row.root);
        // Archiving must succeed first. Otherwise the refusal below could come from a failed
        // archive and not from the check made while decoding.
        ASSERT_TRUE(archive.ok());
        auto result = hdx_unarchiveDictionary(archive->bytes());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "unarchive failed");
    }
}

TEST(NSDataHDX, UnarchiveDictionaryMIGRefusesMissingBytes)
{
    // One real byte separates the two errors: a null pointer or a zero length is an invalid
    // argument, while one readable byte passes that check and then fails to decode.
    const uint8_t byte = 0;
    EXPECT_EQ(hdx_unarchiveDictionaryMIG(nullptr, 4).error().message, "invalid argument");
    EXPECT_EQ(hdx_unarchiveDictionaryMIG(&byte, 0).error().message, "invalid argument");
    EXPECT_EQ(hdx_unarchiveDictionaryMIG(&byte, 1).error().message, "unarchive failed");
}

TEST(NSDataHDX, SHA256Signature)
{
    // The signature is the prefix followed by the digest as 64 lower-case hexadecimal digits.
    // Empty data has a digest too and is not refused.
    EXPECT_EQ(hdx_sha256Signature(Data{}), "sha256-e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hdx_sha256Signature(Data::fromString("abc")),
        "sha256-ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
