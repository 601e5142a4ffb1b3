// HDXLiveLogSource: entries read out of the shared trace ring as they arrive.
#pragma once

#include "HDXLogSource.h"

#include <deque>
#include <memory>

struct tracebuffer_s;

// Reading takes records out of the ring, so no other reader sees them. One
// thread at a time.
class HDXLiveLogSource : public HDXLogSource {
public:
    // Connects to the log ring (ZLLogRingName()) without locking it in
    // memory; without a ring every read times out.
    static std::shared_ptr<HDXLiveLogSource> create();
    ~HDXLiveLogSource() override;

    // The next entry, waiting up to `timeout` seconds (on the dispatch clock)
    // for one. Before the first record after lost ones comes a loss-marker
    // entry, but never before the very first record read.
    platform::foundation::Value readNextEntry(double timeout) override;
    // Polls every 0.01 s until an entry arrives.
    platform::foundation::Value readNextEntry() override;

private:
    struct PassKey { };

public:
    explicit HDXLiveLogSource(PassKey);

private:
    void readRecord(const char* bytes, size_t length, bool lost);

    tracebuffer_s* m_tb = nullptr;
    std::deque<platform::foundation::Value> m_entries;
    bool m_dataWasLost = true; // Until the first record: no marker for it.
};
