// A main thread on the virtual clock and the framework's own descriptor infos, loaded afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PXNode.h"
#include "PXNodeDescriptor.h"
#include "PXNodeUI.h"
#include "QXModelObserver.h"
#include "VLAUDescriptor.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

// Counts the changes and commits a model announces.
class ChangeCounter : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++changes; }
    void modelDidCommit(QXModelBase&) override { ++commits; }
    int changes = 0;
    int commits = 0;
};

// The unit catalogue starts empty for each test: no scanner (its scans list
// nothing) and no watched folders, unless a test gives a scanner of its own.
class NodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PXDescriptorLoader::setLoadJavaScriptInfoReplacement(nullptr);
        plexon_testing::resetDescriptorCatalogue();
        VLAUDescriptor::_resetAvailableUnitsForTesting();
        m_scanner = VLAUDescriptor::scannerPath();
        VLAUDescriptor::setScannerPath(std::nullopt);
        VLAUDescriptor::setComponentFolders(std::vector<std::string>{});
    }
    void TearDown() override
    {
        settleUnitCatalogue();
        PXDescriptorLoader::setLoadJavaScriptInfoReplacement(nullptr);
        plexon_testing::resetDescriptorCatalogue();
        VLAUDescriptor::_resetAvailableUnitsForTesting();
        VLAUDescriptor::setComponentFolders(std::nullopt);
        VLAUDescriptor::setScannerPath(m_scanner);
    }

    // Lets the catalogue's scans end and its monitors run on the main thread.
    void settleUnitCatalogue()
    {
        VLAUDescriptor::scanQueue()->sync([] {});
        world.runUntilIdle();
    }

    template<typename T = PXNode>
    std::shared_ptr<T> makeNode(const std::string& uid)
    {
        auto descriptor = PXNodeDescriptor::descriptorFromUID(uid);
        EXPECT_TRUE(descriptor) << uid;
        if (!descriptor)
            return nullptr;
        auto node = descriptor->createNode();
        EXPECT_TRUE(node.ok()) << node.error().message;
        return node.ok() ? std::dynamic_pointer_cast<T>(*node) : nullptr;
    }

    platform::testing::World world;

private:
    std::optional<std::string> m_scanner;
};
