// ClientTestSupport: bundle trees in a scratch folder, and classes registered for the length of a test.
#pragma once

#include "VLAUBundle.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ClientTestSupport {

// A test's own folder, with the bundles and files the client looks for.
class ScratchFolder {
public:
    const std::string& path() const { return m_path; }

    // A bundle folder below the scratch folder with these Info.plist entries.
    std::string bundle(const std::string& relative, const platform::foundation::Dictionary& info) const
    {
        const std::filesystem::path folder = std::filesystem::path(m_path) / relative;
        std::filesystem::create_directories(folder / "Contents");
        auto data = platform::foundation::PropertyList::write(platform::foundation::Value(info),
            platform::foundation::PropertyListFormat::XML);
        EXPECT_TRUE(data.ok());
        if (data.ok())
            write((folder / "Contents" / "Info.plist").string(), std::string(data.value().begin(), data.value().end()));
        return folder.string();
    }

    // A file (its folders made) below `root`.
    static std::string file(const std::filesystem::path& path, const std::string& contents = "#!/bin/sh\n")
    {
        std::filesystem::create_directories(path.parent_path());
        write(path.string(), contents);
        return path.string();
    }

private:
    static void write(const std::string& path, const std::string& contents)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
    }

    platform::foundation::testing::ScratchFolder m_folder {"farunit-client"};
    std::string m_path = m_folder.path().string();
};

// The launcher of a framework's compatibility service directory below `root`.
inline std::filesystem::path launcherBelow(const std::filesystem::path& root)
{
    return root / "FarunitHostLauncher.x86.xpc" / "Contents" / "MacOS" / "FarunitHostLauncher";
}

// A class registered by name until the end of the scope.
class RegisteredClass {
public:
    explicit RegisteredClass(std::string name) : m_name(std::move(name))
    {
        platform::runtime::ClassRegistry::registerClass(std::make_shared<platform::runtime::RuntimeClass>(m_name));
    }
    ~RegisteredClass() { platform::runtime::ClassRegistry::unregisterClass(m_name); }
    RegisteredClass(const RegisteredClass&) = delete;
    RegisteredClass& operator=(const RegisteredClass&) = delete;

private:
    std::string m_name;
};

} // namespace ClientTestSupport
