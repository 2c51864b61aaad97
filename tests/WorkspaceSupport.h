// A status display and platform that record what the workspace shows, for
// tests that drive the workspace as the windows would.
#pragma once

#include "app/Workspace.h"
#include "model/Platform.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovalis::test {

struct RecordingDisplay : StatusDisplay {
    std::string dataLabel, dataSummary, status;
    std::vector<std::string> statusHistory;
    std::map<WorkspaceCommand, bool> enabled;
    bool referenceVisible = false;
    bool gaugeVisible = false;
    std::vector<int> gauge;
    int plotClosed = 0;
    std::optional<ScalingMethod> scalingMark;
    std::optional<ProjectionMethod> projectionMark;
    std::optional<char> decimalMark;

    void SetDataLabel(const std::string& t) override { dataLabel = t; }
    void SetDataSummary(const std::string& t) override { dataSummary = t; }
    void SetStatusText(const std::string& t) override
    {
        status = t;
        statusHistory.push_back(t);
    }
    void SetCommandEnabled(WorkspaceCommand c, bool e) override { enabled[c] = e; }
    void SetReferenceButtonVisible(bool v) override { referenceVisible = v; }
    void ShowGauge(bool v) override { gaugeVisible = v; }
    void SetGaugePosition(int p) override { gauge.push_back(p); }
    void SetScalingMark(ScalingMethod m) override { scalingMark = m; }
    void SetProjectionMark(ProjectionMethod m) override { projectionMark = m; }
    void SetDecimalMark(char c) override { decimalMark = c; }
    void ClosePlotWindow() override { ++plotClosed; }

    // The enabled commands, in declaration order.
    std::vector<WorkspaceCommand> Enabled() const
    {
        std::vector<WorkspaceCommand> on;
        for (const auto& [c, e] : enabled)
            if (e)
                on.push_back(c);
        return on;
    }
};

// Installs itself as the platform for its lifetime and records error boxes.
struct RecordingPlatform : Platform {
    std::vector<std::string> errors;
    int events = 0;
    Platform* before;
    RecordingPlatform() : before(SetPlatform(this)) {}
    ~RecordingPlatform() override { SetPlatform(before); }
    void ErrorBox(const std::string& m) override { errors.push_back(m); }
    void ProcessPendingEvents() override { ++events; }
};

// Answers the open dialog with a fixed path, or cancels.
struct FixedChooser : FileChooser {
    std::optional<std::string> answer;
    std::vector<std::string> askedFolders;
    explicit FixedChooser(std::optional<std::string> a) : answer(std::move(a)) {}
    std::optional<std::string> ChooseDataFile(const std::string& folder) override
    {
        askedFolders.push_back(folder);
        return answer;
    }
};

} // namespace ovalis::test
