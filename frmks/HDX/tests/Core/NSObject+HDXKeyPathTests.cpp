// NSObject+HDXKeyPathTests: lookups by key path and the canonical "path=value" description.
#include "NSObject+HDXKeyPath.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;

TEST(NSObjectHDXKeyPath, LookUpWalksDictionariesAndArrays)
{
    // The key "a.b" contains the separator itself, so a path reaches it only with the dot escaped.
    // The array mixes a string, a dictionary and a number to give paths that can go on and paths
    // that cannot.
    const Value graph = Dictionary{
        {"items", Array{"zero", Dictionary{{"name", "one"}}, int32_t(2)}},
        {"name", "top"},
        {"a.b", "dotted"},
        {"nested", Dictionary{{"deep", Dictionary{{"x", true}}}}},
    };
    struct Row { const char* keyPath; std::optional<Value> value; };
    // The dot after a closing bracket may be left out, so "items[1]name" equals "items[1].name". A
    // path finds nothing when the index is past the end, when a name meets an array or an index
    // meets a dictionary, when it goes on below a string or number, or when a component or the
    // whole path is empty.
    const Row rows[] = {
        {"name", Value("top")},
        {"items[0]", Value("zero")},
        {"items[1].name", Value("one")},
        {"items[1]name", Value("one")},
        {"nested.deep.x", Value(true)},
        {"a\\.b", Value("dotted")},
        {"items[5]", std::nullopt},
        {"items.name", std::nullopt},
        {"nested[0]", std::nullopt},
        {"missing", std::nullopt},
        {"name.x", std::nullopt},
        {"items[2].x", std::nullopt},
        {"a..b", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyPath);
        EXPECT_EQ(hdx_objectForKeyPath(graph, row.keyPath), row.value);
    }
    // The arguments fill in the format first, which gives "items[1].name", and that path is then
    // looked up.
    EXPECT_EQ(hdx_objectForKeyPathWithFormat(graph, "items[%d].%@", 1, "name"), Value("one"));
}

TEST(NSObjectHDXKeyPath, DescriptionLines)
{
    struct Row { const char* name; Value value; const char* description; };
    // An array fits on one line when it has two or more elements that are all numbers or all
    // strings of at most 36 characters. One element, mixed kinds or a boolean give one indexed
    // line each, while an empty array is "[]". Keys ignore case and compare digit runs as numbers,
    // so item9 precedes item10 although "1" sorts before "9". Set members have no index, so a
    // colon stands in its place. A date's text ends in a line break, and the separator adds
    // another, hence the blank line before "e=1".
    const Row rows[] = {
        {"sorted keys, nested paths, inline numbers",
            Dictionary{{"b", int32_t(1)}, {"a", Dictionary{{"y", true}, {"x", "s"}}}, {"c", Array{int32_t(1), int32_t(2)}}},
            "a.x=s\na.y=true\nb=1\nc=[1, 2]"},
        {"numeric order of digit runs", Dictionary{{"item10", int32_t(1)}, {"item9", int32_t(2)}},
            "item9=2\nitem10=1"},
        {"case-insensitive order", Dictionary{{"B", int32_t(1)}, {"a", int32_t(2)}}, "a=2\nB=1"},
        {"short strings inline", Dictionary{{"s", Array{"x", "y"}}}, "s=[x, y]"},
        {"a long string breaks the line",
            Dictionary{{"s", Array{"x", std::string(37, 'L')}}}, "s[0]=x\ns[1]=LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},
        {"36 characters stay inline", Dictionary{{"s", Array{"x", std::string(36, 'L')}}},
            "s=[x, LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL]"},
        {"booleans are not numbers", Dictionary{{"f", Array{true, int32_t(1)}}}, "f[0]=true\nf[1]=1"},
        {"a single element is indexed", Dictionary{{"one", Array{int32_t(7)}}}, "one[0]=7"},
        {"mixed kinds are indexed", Dictionary{{"m", Array{int32_t(1), "x"}}}, "m[0]=1\nm[1]=x"},
        {"empty array", Dictionary{{"e", Array{}}}, "e=[]"},
        {"empty dictionary under a key", Dictionary{{"d", Dictionary{}}}, "d="},
        {"empty dictionary at the top", Dictionary{}, ""},
        {"set members sorted under a colon", Dictionary{{"s", Set{"b", "a"}}}, "s:=a\ns:=b"},
        {"empty set under a key", Dictionary{{"s", Set{}}}, "s:="},
        {"top-level set", Set{int32_t(10), int32_t(9)}, "=9\n=10"},
        {"null", Dictionary{{"n", Value()}}, "n=<NULL>"},
        {"float described by value", Dictionary{{"r", 1.0}, {"h", 0.5}}, "h=0.5\nr=1"},
        {"data of 2 bytes", Dictionary{{"d", Data{0x0A, 0xFF}}}, "d=0AFF"},
        {"urls, errors and ordered sets are left out",
            Dictionary{{"u", *URL::fromString("http://x/")}, {"e", Value(ErrorValue("D", 1))}, {"o", OrderedSet{"a"}},
                {"k", "kept"}},
            "k=kept"},
        {"date carries its own line break", Dictionary{{"d", Date{0}}, {"e", int32_t(1)}},
            "d=2001-01-01T00:00:00Z\n\ne=1"},
        {"array of dictionaries", Dictionary{{"list", Array{Dictionary{{"a", int32_t(1)}}, Dictionary{{"a", int32_t(2)}}}}},
            "list[0].a=1\nlist[1].a=2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hdx_keyPathDescription(row.value), row.description);
    }
}

TEST(NSObjectHDXKeyPath, DataOfMoreThan32BytesShowsBothEnds)
{
    // 33 bytes is one more than is shown in full. Each byte holds its own index, so the text shows
    // what is left out: the first 16 run from 00 to 0F, the last 16 from 11 to 20, and only 10 is
    // missing.
    std::vector<uint8_t> bytes(33);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(hdx_keyPathDescription(Dictionary{{"d", Data(bytes)}}),
        "d=000102030405060708090A0B0C0D0E0F ... 1112131415161718191A1B1C1D1E1F20");
    // Dropping the last byte leaves 32, the largest size shown without a gap.
    bytes.resize(32);
    EXPECT_EQ(hdx_keyPathDescription(Dictionary{{"d", Data(bytes)}}),
        "d=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
}

TEST(NSObjectHDXKeyPath, DescriptionUnderAKeyPathAndWithoutExcludedKeys)
{
    // The key "b" occurs at the top, under "cfg" and inside the array, so the exclusion below is
    // tested at three depths.
    const Value graph = Dictionary{
        {"b", int32_t(1)},
        {"cfg", Dictionary{{"b", int32_t(2)}, {"c", Array{Dictionary{{"b", int32_t(3)}, {"d", int32_t(4)}}}}}},
    };
    // The lines keep the full path from the root and do not start anew at "cfg".
    EXPECT_EQ(hdx_keyPathDescription(graph, "cfg"), "cfg.b=2\ncfg.c[0].b=3\ncfg.c[0].d=4");
    EXPECT_EQ(hdx_keyPathDescription(graph, std::nullopt), hdx_keyPathDescription(graph));
    EXPECT_EQ(hdx_keyPathDescription(graph, "nothing.here"), "");

    const Set excluded{"b"};
    // All three "b" entries go, whatever their depth, which leaves the single line for "d".
    EXPECT_EQ(hdx_keyPathDescriptionExcludingKeys(graph, excluded), "cfg.c[0].d=4");
    EXPECT_EQ(hdx_keyPathDescription(graph, "cfg.c", &excluded), "cfg.c[0].d=4");
}

} // namespace

namespace {

// Ordering a container member by its text costs the whole nested text at every
// level, so large ones keep their own order after the others.
TEST(NSObjectHDXKeyPath, LargeContainerMembersFollowTheOrderedOnes)
{
    Array large;
    for (int32_t i = 0; i < 70; ++i)
        large.append(i);
    // Removes the leading "s" from "s=[0, 1, ...", so that the rest can follow "s:" in the
    // expected text of the last check.
    const std::string largeLine = hdx_keyPathDescription(Dictionary{{"s", large}}).substr(1);

    // A small container sorts by its text, "(" before letters.
    EXPECT_EQ(hdx_keyPathDescription(Dictionary{{"s", Set{"a", Array{int32_t(1), int32_t(2)}}}}), "s:=[1, 2]\ns:=a");
    // Sorted by its text, the large array would come first, as the small one does above. Here it
    // follows "a" and "b", although it is named first in the set.
    EXPECT_EQ(hdx_keyPathDescription(Dictionary{{"s", Set{Value(large), "b", "a"}}}), "s:=a\ns:=b\ns:" + largeLine);
}

} // namespace
