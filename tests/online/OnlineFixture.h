// What the tests of the online client share: a program folder of their own
// (its error log read back by Log()), the service stand-in the program talks
// to, scan id "777" on the direct connection (both put back at the end), and
// a stand-in of the form the uploads write to.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Globals.h"
#include "core/FormStatus.h"
#include "online/Uploads.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace onlinetest {

struct OnlineFixture : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::ServiceStandIn service;
    testsupport::Restore<std::string> id{ModMain::UniqueID};
    testsupport::Restore<bool> alternate{ModMain::AlternateConnection};

    void SetUp() override {
        service.UseForProgram();
        ModMain::UniqueID = "777";
        ModMain::AlternateConnection = false;
    }

    std::string Log() const { return testsupport::ReadFile(dir / "QOV_Error.Log"); }
};

// Installed as the form's status labels and as the online client's form for
// its life. Every call is dropped; a test's recorder overrides what it watches.
class FormStandIn : public qov::FormStatus, public qov::OnlineForm {
public:
    FormStandIn() {
        qov::SetFormStatus(this);
        qov::SetOnlineForm(this);
    }
    ~FormStandIn() override {
        qov::SetFormStatus(nullptr);
        qov::SetOnlineForm(nullptr);
    }
    FormStandIn(const FormStandIn&) = delete;
    FormStandIn& operator=(const FormStandIn&) = delete;

    void ShowStatus(const std::string&, const std::string&) override {}
    void SetProgressMax(long) override {}
    void SetProgressValue(long) override {}
    long ProgressValue() const override { return 0; }
    void SetProgressVisible(bool) override {}
    long ListCount() const override { return 0; }
    std::string ListItem(long) const override { return {}; }
    bool ListSelected(long) const override { return false; }
    void SetListSelected(long, bool) override {}
    void AddListItem(const std::string&) override {}
    void RemoveListItem(long) override {}
    void SetControlVisible(const std::string&, bool) override {}
    void SetControlEnabled(const std::string&, bool) override {}
    void SetMousePointer(int) override {}
};

}  // namespace onlinetest
