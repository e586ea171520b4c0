// The world the profile-list tests run in: the service stand-in answering the
// scan-id request, recorded message boxes and shell opens, a program folder of
// their own, the program-wide texts and lists saved and emptied, and a
// recorder of everything the pipeline shows on the form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FormStatus.h"
#include "online/Uploads.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace predatortest {

inline constexpr const char* kScanId = "4242";

// Every form change as one text: "Label1=Inspecting...", "pb3.Max=3",
// "pb3.Visible=1", "Label3.ForeColor=16777215", "TimerPause.Enabled=1",
// "Repaint Label2". Installed as the form's status labels and as the online
// client's form (progress bar pb3, list of wanted files).
class FormRecorder : public qov::FormStatus, public qov::OnlineForm {
public:
    FormRecorder();
    ~FormRecorder() override;
    void ShowStatus(const std::string& label, const std::string& text) override;
    void SetForeColor(const std::string& label, long color) override;
    void SetTimerEnabled(const std::string& timer, bool enabled) override;
    void Repaint(const std::string& control) override;

    void SetProgressMax(long max) override;
    void SetProgressValue(long value) override;
    long ProgressValue() const override { return value_; }
    void SetProgressVisible(bool visible) override;
    long ListCount() const override { return static_cast<long>(list_.size()); }
    std::string ListItem(long index) const override { return list_.at(index); }
    bool ListSelected(long) const override { return false; }
    void SetListSelected(long, bool) override {}
    void AddListItem(const std::string& text) override { list_.push_back(text); }
    void RemoveListItem(long index) override { list_.erase(list_.begin() + index); }
    void SetControlVisible(const std::string&, bool) override {}
    void SetControlEnabled(const std::string&, bool) override {}
    void SetMousePointer(int) override {}

    std::vector<std::string> events;

private:
    long value_ = 0;
    std::vector<std::string> list_;
};

// Saves the program-wide state the profile list and the uploads touch,
// empties it for the test and puts it back afterwards.
class GlobalsGuard {
public:
    GlobalsGuard();
    ~GlobalsGuard();

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

class PredatorTest : public ::testing::Test {
protected:
    PredatorTest();

    // A file written in the test folder (sub-folders created); its full path.
    std::string Write(const std::string& name, const std::string& content) const { return dir.Write(name, content); }
    // The path as the profile list keeps it after resolving: lower case.
    static std::string Resolved(const std::string& path);
    // A text as the service receives it inside a record: "\" doubled.
    static std::string Esc(const std::string& text);

    GlobalsGuard globals;
    testsupport::TempDir dir;
    testsupport::TempDir appDir;
    testsupport::AppPathGuard app{appDir.Path()};
    testsupport::ServiceStandIn service;
    testsupport::SeamRecorder seams;
    FormRecorder form;
};

}  // namespace predatortest
