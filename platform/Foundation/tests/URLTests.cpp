// URLTests: which texts are URLs, file URLs and their paths.
#include "platform/Foundation/URL.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

TEST(URL, AcceptsOnlyWellFormedText)
{
    struct Row {
        const char* text;
        bool valid;
    };
    // A percent sign needs two hex digits after it: "bad%2" ends too early and "bad%zz" has none.
    // Bytes outside ASCII are refused unless already escaped.
    const Row rows[] = {
        {"https://example.com/a?b=c#d", true},
        {"file:///tmp/a%20b", true},
        {"relative/path", true},
        {"", false},
        {"has space", false},
        {"bad%2", false},
        {"bad%zz", false},
        {"tab\there", false},
        {"caf\xC3\xA9", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto url = URL::fromString(row.text);
        EXPECT_EQ(url.has_value(), row.valid);
        if (url) {
            // Accepted text is kept exactly as given.
            EXPECT_EQ(url->absoluteString(), row.text);
        }
    }
}

TEST(URL, MakesFileURLsAndReadsTheirPaths)
{
    // The path's own "%" must become %25, or reading it back would take it for an escape; a bare
    // "#" would begin a fragment.
    URL url = URL::fileURL("/tmp/a b/c%d#e");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/c%25d%23e");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/tmp/a b/c%d#e");
    // The scheme matches in either case, and neither host nor query is part of the path.
    EXPECT_EQ(URL::fromString("FILE://host/x?q")->path(), "/x");
    // Only a file URL has a path here, although this text contains "/x".
    EXPECT_EQ(URL::fromString("https://example.com/x")->path(), "");
    EXPECT_EQ(URL::fromString("relative")->scheme(), "");
}
