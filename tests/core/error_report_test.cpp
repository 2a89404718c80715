// The composed text of the error report box.
#include "core/error_report.h"

#include <gtest/gtest.h>

namespace {

TEST(ComposeErrorReport, HasEveryPartInOrder) {
  EXPECT_EQ(core::ComposeErrorReport("File not found", "modTXT.DeleteNthColumn", 104),
            "File not found\r\nin Pellarine2021/08/31.modTXT.DeleteNthColumn at line 104\r\r"
            "Please email screenshot of this message to " +
                std::string(core::kSupportEmail));
}

TEST(ComposeErrorReport, FolderScanUsesItsOwnPrefix) {
  std::string text = core::ComposeErrorReport("Bad", "AddFolder.GetSubDirectories2016", 100, "Tamberlin2021/08/31.");
  EXPECT_NE(text.find("\r\nin Tamberlin2021/08/31.AddFolder.GetSubDirectories2016 at line 100\r\r"), std::string::npos);
}

}  // namespace
