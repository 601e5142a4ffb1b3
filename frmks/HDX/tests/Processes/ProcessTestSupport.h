// ProcessTestSupport: a scripted process table and running-applications list installed for one test.
#pragma once

#include "NSRunningApplication+HDX.h"
#include "platform/System/ProcessInfoTable.h"
#include "platform/System/RunningApplicationsList.h"

#include <memory>
#include <vector>

// Installs `rows` as the kernel's answers and `applications` as the workspace,
// and refreshes the snapshot at once (the test thread is the main thread).
struct ScriptedProcesses {
    ScriptedProcesses(std::vector<platform::system::ProcessInfoTable::Row> rows,
        std::vector<platform::system::RunningApplication> applications)
        : table(std::make_shared<platform::system::ProcessInfoTable>())
        , workspace(platform::system::RunningApplicationsList::create(std::move(applications)))
    {
        for (auto& row : rows)
            table->add(std::move(row));
        platform::system::ProcessInfo::setShared(table);
        platform::system::RunningApplications::setShared(workspace);
        HDXInstallApplicationSnapshot();
        HDXRefreshApplicationSnapshot();
    }
    ~ScriptedProcesses()
    {
        workspace->setApplications({});
        platform::system::RunningApplications::setShared(nullptr);
        platform::system::ProcessInfo::setShared(nullptr);
    }

    std::shared_ptr<platform::system::ProcessInfoTable> table;
    std::shared_ptr<platform::system::RunningApplicationsList> workspace;
};

inline platform::system::RunningApplication application(pid_t pid, std::string bundleIdentifier, std::string bundlePath = {})
{
    platform::system::RunningApplication app;
    app.pid = pid;
    app.bundleIdentifier = std::move(bundleIdentifier);
    if (!bundlePath.empty())
        app.bundleURL = platform::foundation::URL::fileURL(bundlePath);
    return app;
}
