// ZLLogCapture: records what ZLLogf writes, for tests, instead of the trace ring.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// While one exists, every record (single lines and committed entries) is
// handed to it synchronously on the logging thread and goes nowhere else,
// so a test sees its lines at once and in order. One capture at a time.
//
//     ZLLogCapture capture;
//     doSomethingThatLogs();
//     EXPECT_TRUE(capture.contains("Check failed: "));
class ZLLogCapture {
public:
    struct Record {
        int32_t level = -1;  // -1 for a record without a level word (no header).
        std::string text;    // The text after the level word, with its final newline.
        std::string record;  // The whole record: header, text and newline.
    };

    ZLLogCapture();
    ~ZLLogCapture();
    ZLLogCapture(const ZLLogCapture&) = delete;
    ZLLogCapture& operator=(const ZLLogCapture&) = delete;

    std::vector<Record> records() const;
    // The texts only, in order.
    std::vector<std::string> texts() const;
    bool contains(std::string_view fragment) const;
    void clear();

    // Called by the logging facility, on the logging thread: hands the record to
    // the capture that exists, if any, and says whether there was one. A capture
    // being destroyed meanwhile waits until the record is in.
    static bool deliver(int32_t level, std::string_view text, std::string_view record);
    void add(int32_t level, std::string_view text, std::string_view record);

private:
    mutable std::mutex m_lock;
    std::vector<Record> m_records; // Guarded by m_lock.
};
