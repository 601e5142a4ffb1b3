// A main thread on the virtual clock and the framework's own descriptor infos, loaded afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include "PXNode.h"
#include "PXNodeDescriptor.h"
#include "PXNodeUI.h"
#include "platform/Dispatch/testing/World.h"

class NodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PXDescriptorLoader::setLoadJavaScriptInfoReplacement(nullptr);
        plexon_testing::resetDescriptorCatalogue();
    }
    void TearDown() override
    {
        PXDescriptorLoader::setLoadJavaScriptInfoReplacement(nullptr);
        plexon_testing::resetDescriptorCatalogue();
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
};
