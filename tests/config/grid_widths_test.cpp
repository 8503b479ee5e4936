// The column-width file: what a save writes, and which stored widths a load
// applies to which columns.
#include <gtest/gtest.h>

#include "config/GridWidths.h"
#include "support/TempHome.h"
#include "util/TextCodec.h"

namespace tavelo {
namespace {

using testing::ReadBytes;
using testing::TempHome;
using testing::WriteBytes;

// Saved as the section name in upper case with its symbols unchanged, and matched back without
// regard to case.
const std::string kKey = "FrmMain_tavelopushdata!@#AdvGrid1";

TEST(GridWidths, SaveWritesCountAndWidthsInTheKeysUpperCaseSectionAsGbk) {
  // TempHome gives the test its own home folder, and GridWidthsPath lies under its bin folder, so
  // no test sees another's file.
  TempHome home;
  // A file of the installed base with a section of its own, kept as it was.
  WriteBytes(GridWidthsPath(), Utf8ToGbk("[其他]\r\nColcount=1\r\n"));
  // The first save appends a new section after the existing one. Colcount is the size of the list,
  // 4 here, and Colwidths holds the values joined by commas. Every line ends in CRLF.
  SaveGridWidths(kKey, {0, 40, 60, 110});
  EXPECT_EQ(ReadBytes(GridWidthsPath()),
            Utf8ToGbk("[其他]\r\nColcount=1\r\n[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nColcount=4\r\nColwidths=0,40,60,110\r\n"));
  // A second save rewrites the same section in place instead of adding another, and stores the
  // zeros exactly as given.
  SaveGridWidths(kKey, {0, 41, 0, 112});
  EXPECT_EQ(ReadBytes(GridWidthsPath()),
            Utf8ToGbk("[其他]\r\nColcount=1\r\n[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nColcount=4\r\nColwidths=0,41,0,112\r\n"));
}

TEST(GridWidths, SaveMakesTheFolder) {
  TempHome home;
  ASSERT_FALSE(std::filesystem::exists(home.path() / "bin"));
  // The bin folder does not exist until the save creates it along with Gridswidth.ini.
  SaveGridWidths(kKey, {1, 2});
  EXPECT_TRUE(std::filesystem::exists(home.path() / "bin" / "Gridswidth.ini"));
}

// Each case writes one stored section, loads it into a copy of before, and compares both the
// return value and the resulting widths.
TEST(GridWidths, LoadAppliesOnlyWhatTheRulesAllow) {
  struct Case {
    const char* what;
    std::string section;  // the stored section's keys
    std::vector<int> before;
    // True whenever the section exists, even if no width is applied, as with a different Colcount.
    bool found;
    std::vector<int> after;
  };
  const std::string head = "[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\n";
  // A stored width replaces a column's width only when Colcount equals the number of columns, the
  // current width is not 0, and the stored value is a positive whole number. For example, stored
  // 90,41,62,113 over 0,40,0,110 gives 0,41,0,113.
  const std::vector<Case> cases = {
      {"all columns", head + "Colcount=4\r\nColwidths=0,41,62,113\r\n", {0, 40, 60, 110}, true, {0, 41, 62, 113}},
      {"a stored 0 hides nothing", head + "Colcount=4\r\nColwidths=5,0,0,113\r\n", {0, 40, 60, 110}, true,
       {0, 40, 60, 113}},
      {"a hidden column stays hidden", head + "Colcount=4\r\nColwidths=90,41,62,113\r\n", {0, 40, 0, 110}, true,
       {0, 41, 0, 113}},
      {"another column count applies nothing", head + "Colcount=5\r\nColwidths=0,41,62,113,9\r\n", {0, 40, 60, 110},
       true, {0, 40, 60, 110}},
      {"a count that is no number applies nothing", head + "Colcount=x\r\nColwidths=0,41,62,113\r\n",
       {0, 40, 60, 110}, true, {0, 40, 60, 110}},
      {"blanks around the numbers", head + "Colcount= 4 \r\nColwidths= 0, 41 ,62 , 113 \r\n", {0, 40, 60, 110},
       true, {0, 41, 62, 113}},
      {"a short list sets what it has", head + "Colcount=4\r\nColwidths=0,41\r\n", {0, 40, 60, 110}, true,
       {0, 41, 60, 110}},
      {"a value that is no width changes its column only", head + "Colcount=4\r\nColwidths=0,x,-5,113\r\n",
       {0, 40, 60, 110}, true, {0, 40, 60, 113}},
      {"DelFlag 0 is normal", head + "Colcount=4\r\nColwidths=0,41,62,113\r\nDelFlag=0\r\n", {0, 40, 60, 110}, true,
       {0, 41, 62, 113}},
      {"section names match without regard to case",
       "[frmmain_tavelopushdata!@#advgrid1]\r\nColcount=4\r\nColwidths=0,41,62,113\r\n", {0, 40, 60, 110}, true,
       {0, 41, 62, 113}},
      {"no section", "[FRMMAIN_TAVELOPUSHDATA]\r\nColcount=4\r\nColwidths=0,41,62,113\r\n", {0, 40, 60, 110},
       false, {0, 40, 60, 110}},
  };
  for (const auto& c : cases) {
    TempHome home;
    WriteBytes(GridWidthsPath(), c.section);
    std::vector<int> widths = c.before;
    EXPECT_EQ(LoadGridWidths(kKey, widths), c.found) << c.what;
    EXPECT_EQ(widths, c.after) << c.what;
  }
  TempHome home;
  std::vector<int> widths = {1};
  // Without any file, the load returns false.
  EXPECT_FALSE(LoadGridWidths(kKey, widths)) << "no file";
}

TEST(GridWidths, DeleteMarksTheSectionAndTheNextLoadErasesIt) {
  TempHome home;
  std::vector<int> widths = {0, 40};
  // There is nothing to delete yet, so the call returns false.
  EXPECT_FALSE(DeleteGridWidths(kKey));
  SaveGridWidths(kKey, {0, 99});
  SaveGridWidths("other", {0, 77});
  EXPECT_TRUE(DeleteGridWidths(kKey));
  // Deletion replaces the section's keys with DelFlag=1 and leaves the other sections where they
  // were.
  EXPECT_EQ(ReadBytes(GridWidthsPath()), "[OTHER]\r\nColcount=2\r\nColwidths=0,77\r\n"
                                         "[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nDelFlag=1\r\n");
  // A save before the next load keeps the mark and is lost with the section.
  SaveGridWidths(kKey, {0, 55});
  // The load finds the marked section, so it returns true. It applies nothing and removes the
  // section from the file, so the next load finds nothing and returns false.
  EXPECT_TRUE(LoadGridWidths(kKey, widths));
  EXPECT_EQ(widths, (std::vector<int>{0, 40}));
  EXPECT_EQ(ReadBytes(GridWidthsPath()), "[OTHER]\r\nColcount=2\r\nColwidths=0,77\r\n");
  EXPECT_FALSE(LoadGridWidths(kKey, widths));
}

}  // namespace
}  // namespace tavelo
