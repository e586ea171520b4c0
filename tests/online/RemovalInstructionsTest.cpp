/*
 * Tests the fetch of removal instructions. Get_XMLDropLocation makes a "worksheet" folder in the
 * program folder and stores its path in a registry value, and a stored value wins from then on.
 * GetXML fetches a reply and saves it, only if it holds a root element, as a numbered .xml file in
 * that folder. It then starts the removal program hidden, even when nothing was saved. GetXmlTest
 * guards the registry value and builds the get_xml URL for scan 777.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "core/Globals.h"
#include "core/Runtime.h"
#include "online/Http.h"
#include "online/RemovalInstructions.h"
#include "support/RemovalRecorder.h"
#include "support/TestUtil.h"
#include "support/ValueGuard.h"
#include "OnlineFixture.h"

namespace {

// Gives file names, not paths; the list is empty when the folder is missing or holds no .xml file.
std::vector<std::string> XmlFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*.xml").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    // A do-while, because FindFirstFileA has already filled in the first match.
    do names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

struct GetXmlTest : onlinetest::OnlineFixture {
    testsupport::ValueGuard setting{HKEY_LOCAL_MACHINE, ModGeneral::kCompanyKey, ModGeneral::kXmlFolderValue};
    std::string Url() const { return ServicePath::Url(ServicePath::kGetXml, {{"unique_id", "777"}, {"mi", "abc"}}); }
};

}  // namespace

// The first call both creates the folder and writes its path to the guarded registry value.
TEST_F(GetXmlTest, TheDefaultFolderIsMadeAndStoredOnce) {
    const std::string worksheet = dir / "worksheet";
    EXPECT_EQ(ModGeneral::Get_XMLDropLocation(), worksheet);
    EXPECT_NE(GetFileAttributesA(worksheet.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(setting.Get(), worksheet);

    // Once stored, the value fixes the folder, wherever the program runs from.
    testsupport::TempDir other;
    testsupport::AppPathGuard moved(other.Path());
    EXPECT_EQ(ModGeneral::Get_XMLDropLocation(), worksheet);
    EXPECT_EQ(GetFileAttributesA((other / "worksheet").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Both "<root>" and "<ROOT/>" are saved, so the root match ignores case; an HTML page and an empty
// reply are not.
TEST_F(GetXmlTest, SavesOnlyAReplyHoldingRoot) {
    testsupport::SeamRecorder seams;
    const struct {
        std::string reply;
        bool saved;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\r\n<root><remove path=\"C:\\bad.exe\"/></root>", true},
        {"<ROOT/>", true},
        {"<html>404 Not Found</html>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Deletes what the last case saved, so each case counts only its own file.
        for (const auto& name : XmlFiles(dir / "worksheet")) DeleteFileA((dir / ("worksheet\\" + name)).c_str());
        service.Answer(ServicePath::kGetXml, c.reply);
        service.Clear();
        EXPECT_EQ(ModGeneral::GetXML(Url()), c.saved) << c.reply;
        EXPECT_EQ(service.Targets(), std::vector<std::string>{"/spyware/results/get_xml.php?unique_id=777&mi=abc"});
        const auto files = XmlFiles(dir / "worksheet");
        ASSERT_EQ(files.size(), c.saved ? 1u : 0u) << c.reply;
        if (c.saved) {
            // Drops the 4 characters of ".xml"; the rest must be digits only, e.g. "123456.xml"
            // passes and "a1.xml" fails.
            const std::string stem = files[0].substr(0, files[0].size() - 4);
            EXPECT_TRUE(!stem.empty() && stem.find_first_not_of("0123456789") == std::string::npos) << files[0];
            // The saved file holds the reply followed by one CR LF.
            EXPECT_EQ(testsupport::ReadFile(dir / ("worksheet\\" + files[0])), c.reply + "\r\n");
        }
    }
    EXPECT_TRUE(seams.opens.empty()) << "no removal program in the folder, nothing started";
    EXPECT_EQ(Log(), "");
}

// A stored folder that does not exist is neither created nor replaced by the default, GetXML
// returns false, and the log names the procedure and module.
TEST_F(GetXmlTest, AMissingInstructionsFolderSavesNothingAndSaysSo) {
    const std::string missing = dir / "gone";
    setting.Set(missing);
    service.Answer(ServicePath::kGetXml, "<root/>");
    EXPECT_FALSE(ModGeneral::GetXML(Url()));
    EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES) << "only the default folder is made";
    EXPECT_EQ(GetFileAttributesA((dir / "worksheet").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(Log().find("Procedure ( GetXML ) - Module ( ModGeneral )"), std::string::npos) << Log();
}

TEST_F(GetXmlTest, TheRemovalProgramStartsHiddenWithoutArgumentsAfterTheSave) {
    ASSERT_TRUE(testsupport::InstallRemovalRecorder(dir.Path()));
    service.Answer(ServicePath::kGetXml, "<root><item/></root>");
    EXPECT_TRUE(ModGeneral::GetXML(Url()));
    EXPECT_EQ(testsupport::WaitForRemovalLog(dir.Path()), "args=[] show=0 xml=1\r\n");
}

// Inside the recorder's scope, the open is recorded, not run: Pellwick.exe in the program folder,
// verb "Open", no parameters or directory, and SW_HIDE. The second call, made after the scope
// ends, really starts it.
TEST_F(GetXmlTest, TheRemovalProgramStartsEvenWithoutInstructions) {
    ASSERT_TRUE(testsupport::InstallRemovalRecorder(dir.Path()));
    {
        testsupport::SeamRecorder seams;
        service.Answer(ServicePath::kGetXml, "no instructions for this scan");
        EXPECT_FALSE(ModGeneral::GetXML(Url()));
        ASSERT_EQ(seams.opens.size(), 1u);
        EXPECT_EQ(seams.opens[0].file, dir / "Pellwick.exe");
        EXPECT_EQ(seams.opens[0].verb, "Open");
        EXPECT_EQ(seams.opens[0].parameters, "");
        EXPECT_EQ(seams.opens[0].directory, "");
        EXPECT_EQ(seams.opens[0].show, SW_HIDE);
    }
    EXPECT_FALSE(ModGeneral::GetXML(Url()));
    EXPECT_EQ(testsupport::WaitForRemovalLog(dir.Path()), "args=[] show=0 xml=0\r\n");
}
