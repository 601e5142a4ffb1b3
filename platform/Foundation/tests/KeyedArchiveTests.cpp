// KeyedArchiveTests: the archive layout, round trips, secure class allow-lists and malformed archives.
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include "platform/Foundation/FoundationErrors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform::foundation;

namespace {

// The widest allow-list in these tests. The round-trip and malformed-archive tests pass it so that
// a class missing from the list cannot be what makes a decode fail; a refused class carries the
// same error code as a corrupt archive and would otherwise be hard to tell apart.
const std::vector<std::string> kEverything = {
    "NSArray", "NSData", "NSDate", "NSDictionary", "NSNull", "NSNumber", "NSSet", "NSString", "NSOrderedSet", "NSURL",
    "NSError",
};

// Takes over the tree: the PlistNode releases it on return, so the caller must neither use nor
// free `root` afterwards. This lets a test pass a freshly built archive straight in.
Data bytesOf(plist_t root)
{
    PlistNode owned(root);
    return serializePlist(owned.get(), PropertyListFormat::Binary).value();
}

// The entry's "$classes" list holds only the class's own name, with no superclasses. A test that
// relies on NSMutableArray being a kind of NSArray therefore cannot get that fact from the
// archive.
plist_t classEntry(const char* name)
{
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "$classname", plist_new_string(name));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(name));
    // A container owns what is set or appended to it, so only the outermost node of these trees
    // ever has to be freed.
    plist_dict_set_item(entry, "$classes", classes);
    return entry;
}

// The elements are UID nodes, not integers. A UID is an index into the archive's "$objects" list,
// and an empty argument list gives an empty array, which the tests use for an instance without
// contents.
plist_t uidList(std::initializer_list<uint64_t> uids)
{
    plist_t list = plist_new_array();
    for (uint64_t uid : uids)
        plist_array_append_item(list, plist_new_uid(uid));
    return list;
}

// An archive around `objects` (after "$null"), whose root is `root`.
plist_t archiveOf(std::vector<plist_t> objects, uint64_t root)
{
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("$null"));
    // Because "$null" already sits at index 0, the first object passed in gets UID 1, the second
    // UID 2 and so on. Given an instance and its class entry, the instance is 1 and names its
    // class as 2. The UIDs written in the tests below are counted this way, so inserting an object
    // in the middle shifts all later references.
    for (plist_t object : objects)
        plist_array_append_item(list, object);
    plist_dict_set_item(archive, "$objects", list);
    plist_t top = plist_new_dict();
    // The root index goes in unchecked, which is what lets the malformed rows point it at "$null"
    // with 0 or past the end of the list with 9.
    plist_dict_set_item(top, "root", plist_new_uid(root));
    plist_dict_set_item(archive, "$top", top);
    return archive;
}

// Builds an instance in the shape an archived array has. It takes over `objects`, which need not
// be a valid list of references: one malformed row passes plain integers.
plist_t arrayInstance(plist_t objects, uint64_t classUID)
{
    plist_t instance = plist_new_dict();
    plist_dict_set_item(instance, "NS.objects", objects);
    plist_dict_set_item(instance, "$class", plist_new_uid(classUID));
    return instance;
}

} // namespace

TEST(KeyedArchive, WritesThePlatformLayout)
{
    // No format is given here, so this also fixes the default: the magic checked below is that of
    // a binary property list.
    Data bytes = KeyedArchiver::archivedData(Dictionary {{"a", "x"}, {"b", "x"}}).value();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.asStringView().substr(0, 8), "bplist00");

    PlistNode archive = parsePlist(bytes.bytes()).value();
    plist_t root = archive.get();
    // The libplist comparison functions return 0 for equal, as strcmp does, so each check expects
    // 0 and not true.
    EXPECT_EQ(plist_string_val_compare(plist_dict_get_item(root, "$archiver"), "NSKeyedArchiver"), 0);
    EXPECT_EQ(plist_uint_val_compare(plist_dict_get_item(root, "$version"), 100000), 0);
    // The root is UID 1, the first slot after "$null".
    EXPECT_EQ(plist_uid_val_compare(plist_dict_get_item(plist_dict_get_item(root, "$top"), "root"), 1), 0);
    plist_t objects = plist_dict_get_item(root, "$objects");
    EXPECT_EQ(plist_string_val_compare(plist_array_get_item(objects, 0), "$null"), 0);
    // "$null", the dictionary, its keys "a" and "b", "x" (stored once), the class entry.
    ASSERT_EQ(plist_array_get_size(objects), 6u);
    plist_t dictionary = plist_array_get_item(objects, 1);
    plist_t keys = plist_dict_get_item(dictionary, "NS.keys");
    // Keys are numbered before values: "a" is 2 and "b" is 3, and only then comes "x" as 4. Both
    // values refer to that one UID, which shows that equal strings share a slot.
    EXPECT_EQ(plist_uid_val_compare(plist_array_get_item(keys, 0), 2), 0);
    EXPECT_EQ(plist_uid_val_compare(plist_array_get_item(keys, 1), 3), 0);
    plist_t values = plist_dict_get_item(dictionary, "NS.objects");
    EXPECT_EQ(plist_uid_val_compare(plist_array_get_item(values, 0), 4), 0);
    EXPECT_EQ(plist_uid_val_compare(plist_array_get_item(values, 1), 4), 0);
    // The class entry comes after the contents of the instance that uses it, hence index 5 and not
    // 2.
    plist_t entry = plist_array_get_item(objects, 5);
    EXPECT_EQ(plist_string_val_compare(plist_dict_get_item(entry, "$classname"), "NSDictionary"), 0);
    // "$classes" runs from the class itself up to its ancestors, so index 1 is the superclass.
    EXPECT_EQ(plist_string_val_compare(plist_array_get_item(plist_dict_get_item(entry, "$classes"), 1), "NSObject"), 0);
    EXPECT_EQ(plist_uid_val_compare(plist_dict_get_item(dictionary, "$class"), 5), 0);
}

TEST(KeyedArchive, RoundTripsEveryArchivableKind)
{
    // The large dictionary holds several things that PropertyList::write refuses by itself, among
    // them a null, a set, a URL and a key that is a number. They survive here because the archive
    // has forms of its own for them. The other rows put an empty container, a bare string and a
    // null at the root.
    const Value rows[] = {
        Dictionary {
            {"string", "text\xC3\xA9"},
            {"numbers", Array {1, -7, 2.5, INT64_MIN, UINT64_MAX}},
            {"flags", Array {true, false}},
            {"data", Data({1, 2, 3})},
            {"date", Date {-12.25}},
            {"nothing", Value()},
            {"set", Set {"a", "b"}},
            {"ordered", OrderedSet {3, 1, 2}},
            {"url", URL::fromString("file:///tmp/a%20b").value()},
            {"error", ErrorValue(platform::Error {"HDXErrorDomain", -1, "unarchive failed"})},
            {"bare error", ErrorValue("D", 3)},
            {7, "number key"},
        },
        Array {},
        Value("just a string"),
        Value(),
    };
    for (const Value& value : rows) {
        SCOPED_TRACE(value.description());
        // The formats differ in more than syntax: binary has a native UID type, while XML spells
        // each reference as a small dictionary with the key CF$UID. References therefore have to
        // survive both spellings.
        for (PropertyListFormat format : {PropertyListFormat::Binary, PropertyListFormat::XML}) {
            auto bytes = KeyedArchiver::archivedData(value, format);
            // The result is dereferenced on the next step, so a failure must end the test here and
            // not merely be recorded.
            ASSERT_TRUE(bytes) << bytes.error().message;
            auto back = KeyedUnarchiver::unarchivedValue(*bytes, kEverything);
            ASSERT_TRUE(back) << back.error().message;
            EXPECT_EQ(*back, value) << back->description();
        }
    }
}

TEST(KeyedArchive, DecodesOnlyAllowedClasses)
{
    // Decoding this needs four classes: NSDictionary for the root, NSString for its keys, NSDate
    // and NSNumber for the values.
    Data archive = KeyedArchiver::archivedData(Dictionary {{"when", Date {1}}, {"n", 1}}).value();
    struct Row {
        const char* name;
        std::vector<std::string> allowed;
        bool decodes;
    };
    // Strings and numbers lie in "$objects" as plain nodes without a "$class", yet the rows show
    // that they need permission too: leaving out NSNumber refuses the archive because of the 1
    // under "n". One forbidden value fails the whole decode; it is not dropped from the result.
    const Row rows[] = {
        {"all needed classes", {"NSDictionary", "NSString", "NSDate", "NSNumber"}, true},
        {"the root class only", {"NSDictionary"}, false},
        {"no dates", {"NSDictionary", "NSString", "NSNumber"}, false},
        {"no numbers", {"NSDictionary", "NSString", "NSDate"}, false},
        {"NSObject admits every class", {"NSObject"}, true},
        {"nothing", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = KeyedUnarchiver::unarchivedValue(archive, row.allowed);
        EXPECT_EQ(value.ok(), row.decodes);
        // The code alone would not prove the point, since damaged archives report the same one.
        // The message shows that the class was the reason.
        if (!value.ok()) {
            EXPECT_EQ(value.error().code, kCoderReadCorruptError);
            EXPECT_NE(value.error().message.find("unexpected class"), std::string::npos) << value.error().message;
        }
    }
}

TEST(KeyedArchive, JudgesClassesByWhatThisReaderImplements)
{
    // A mutable subclass passes for its superclass.
    plist_t mutableArray = archiveOf({arrayInstance(uidList({3}), 2), classEntry("NSMutableArray"), plist_new_string("s")}, 1);
    // The list names NSArray but not NSMutableArray, and the class entry mentions no superclass.
    // The match can only come from what the reader itself knows about NSMutableArray.
    auto decoded = KeyedUnarchiver::unarchivedValue(bytesOf(mutableArray), {"NSArray", "NSString"});
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, Value(Array {"s"}));

    // A class this reader does not know is refused, whatever $classes claims.
    plist_t impostor = classEntry("Evil");
    // The getter returns a pointer into the entry, so this appends in place and "$classes" becomes
    // Evil, NSArray. A reader that searched that list for an allowed name would accept the
    // instance.
    plist_array_append_item(plist_dict_get_item(impostor, "$classes"), plist_new_string("NSArray"));
    // NSObject is allowed as well, which admits every class the reader knows. The refusal shows
    // that being known is a separate condition that the allow-list cannot lift. The instance has
    // no elements, so nothing but its class can fail.
    auto refused = KeyedUnarchiver::unarchivedValue(
        bytesOf(archiveOf({arrayInstance(uidList({}), 2), impostor}, 1)), {"NSArray", "NSObject"});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("Evil"), std::string::npos);
}

TEST(KeyedArchive, RefusesMalformedArchives)
{
    // `make` is a function because bytesOf consumes the tree: each row builds its own archive only
    // when its turn comes.
    struct Row {
        const char* name;
        std::function<plist_t()> make;
        int64_t code;
    };
    // The instance is UID 1 and its class entry UID 2 in most rows. In the cycle row the array
    // lists UID 1, which is itself. The two bad roots differ on purpose: 9 points outside the list
    // and counts as corruption, while 0 points at "$null" and means that there is no value to be
    // found.
    const Row rows[] = {
        {"cycle", [] { return archiveOf({arrayInstance(uidList({1}), 2), classEntry("NSArray")}, 1); }, kCoderReadCorruptError},
        {"reference beyond the objects",
            [] { return archiveOf({arrayInstance(uidList({40}), 2), classEntry("NSArray")}, 1); }, kCoderReadCorruptError},
        {"element refers to $null", [] { return archiveOf({arrayInstance(uidList({0}), 2), classEntry("NSArray")}, 1); },
            kCoderReadCorruptError},
        {"root beyond the objects", [] { return archiveOf({plist_new_string("x")}, 9); }, kCoderReadCorruptError},
        {"no root", [] { return archiveOf({plist_new_string("x")}, 0); }, kCoderValueNotFoundError},
        {"class reference to a string",
            [] { return archiveOf({arrayInstance(uidList({}), 2), plist_new_string("NSArray")}, 1); }, kCoderReadCorruptError},
        {"NS.objects not references",
            [] {
                // The 1 would be a valid index if it were a reference, but it is an integer node.
                // The reader has to look at the node's type and not only at its number.
                plist_t list = plist_new_array();
                plist_array_append_item(list, plist_new_uint(1));
                return archiveOf({arrayInstance(list, 2), classEntry("NSArray")}, 1);
            },
            kCoderReadCorruptError},
        {"keys and objects of different lengths",
            [] {
                // One key against no objects. UID 3 is a real string, so the key resolves and the
                // unequal lengths are the only defect.
                plist_t instance = plist_new_dict();
                plist_dict_set_item(instance, "NS.keys", uidList({3}));
                plist_dict_set_item(instance, "NS.objects", uidList({}));
                plist_dict_set_item(instance, "$class", plist_new_uid(2));
                return archiveOf({instance, classEntry("NSDictionary"), plist_new_string("k")}, 1);
            },
            kCoderReadCorruptError},
        {"nesting too deep",
            [] {
                std::vector<plist_t> objects;
                // Arrays 1 to `depth` form a chain in which each holds the next and the last is
                // empty. With a limit of 3, say, there would be five arrays at UIDs 1 to 5 and the
                // class entry at 6. No object is met twice, so neither the cycle check nor sharing
                // comes into play.
                size_t depth = kMaxNestingDepth + 2;
                for (uint64_t i = 1; i <= depth; ++i)
                    objects.push_back(arrayInstance(i < depth ? uidList({i + 1}) : uidList({}), depth + 1));
                // Has to be pushed last: the instances above already name UID depth + 1 as their
                // class.
                objects.push_back(classEntry("NSArray"));
                return archiveOf(objects, 1);
            },
            kCoderReadCorruptError},
        {"wrong archiver",
            [] {
                plist_t archive = archiveOf({plist_new_string("x")}, 1);
                // Setting an existing key replaces its node, so the archive stays valid in all but
                // this one entry.
                plist_dict_set_item(archive, "$archiver", plist_new_string("Other"));
                return archive;
            },
            kCoderReadCorruptError},
        {"wrong version",
            [] {
                plist_t archive = archiveOf({plist_new_string("x")}, 1);
                // Again a single change to an otherwise valid archive: 7 stands where the writer
                // puts 100000.
                plist_dict_set_item(archive, "$version", plist_new_uint(7));
                return archive;
            },
            kCoderReadCorruptError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = KeyedUnarchiver::unarchivedValue(bytesOf(row.make()), kEverything);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().domain, kCocoaErrorDomain);
        EXPECT_EQ(value.error().code, row.code) << value.error().message;
    }
    // These bytes are no property list at all, so parsing fails before any archive structure is
    // looked at. Only the failure is checked, not its code.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedValue(Data::fromString("not an archive"), kEverything));
}

TEST(KeyedArchive, SharedObjectsAreDecodedOnce)
{
    // Each array holds the next one twice: without sharing, decoding would take 2^40 steps.
    std::vector<plist_t> objects;
    // The chain must also stay within the nesting limit, or the archive would be refused for its
    // depth before sharing mattered.
    const uint64_t levels = 40;
    // Array i refers to array i + 1 twice, array 40 is empty, and the class entry lands at UID 41.
    // An object met again by a second reference is not a cycle as long as its first decoding has
    // finished, so this archive has to be accepted.
    for (uint64_t i = 1; i <= levels; ++i)
        objects.push_back(arrayInstance(i < levels ? uidList({i + 1, i + 1}) : uidList({}), levels + 1));
    objects.push_back(classEntry("NSArray"));
    auto value = KeyedUnarchiver::unarchivedValue(bytesOf(archiveOf(objects, 1)), {"NSArray"});
    ASSERT_TRUE(value) << value.error().message;
    // Looks at the top array only. A walk along every path of the result would itself visit about
    // 2^40 arrays.
    EXPECT_EQ(value->count(), 2u);
}

TEST(KeyedArchive, ReadsXMLArchivesWithUIDDictionaries)
{
    // The text starts right after the opening parenthesis because an XML declaration must be the
    // very first thing in a document. Followed by hand, root 1 is the dictionary, its key is UID 2
    // ("a"), its object UID 3 (-5) and its class UID 4. That class is NSMutableDictionary, and the
    // result still equals a plain Dictionary.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>$archiver</key><string>NSKeyedArchiver</string>
<key>$objects</key><array>
  <string>$null</string>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>4</integer></dict>
    <key>NS.keys</key><array><dict><key>CF$UID</key><integer>2</integer></dict></array>
    <key>NS.objects</key><array><dict><key>CF$UID</key><integer>3</integer></dict></array></dict>
  <string>a</string>
  <integer>-5</integer>
  <dict><key>$classes</key><array><string>NSMutableDictionary</string><string>NSDictionary</string><string>NSObject</string></array>
    <key>$classname</key><string>NSMutableDictionary</string></dict>
</array>
<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$version</key><integer>100000</integer>
</dict></plist>)";
    auto value = KeyedUnarchiver::unarchivedValue(Data::fromString(xml), KeyedUnarchiver::propertyListClasses());
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, Value(Dictionary {{"a", -5}}));
}
