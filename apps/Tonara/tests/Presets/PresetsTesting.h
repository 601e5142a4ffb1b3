// PresetsTesting: the main-thread world and a change counter the preset tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QXModelObserver.h"
#include "TNPreset.h"
#include "platform/Dispatch/testing/World.h"

namespace presetstest {

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

// Counts the changes and commits a model announces.
class Counter : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++changes; }
    void modelDidCommit(QXModelBase&) override { ++commits; }
    int changes = 0;
    int commits = 0;
};

class PresetTest : public testing::Test {
protected:
    void SetUp() override { TNPreset::registerStorableClasses(); }
    platform::testing::World world;
};

inline std::vector<std::string> keysOf(const Dictionary& dictionary)
{
    std::vector<std::string> keys;
    for (const Dictionary::Entry& entry : dictionary)
        keys.push_back(entry.key.string() ? *entry.key.string() : entry.key.description());
    return keys;
}

} // namespace presetstest
