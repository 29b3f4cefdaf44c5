#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ReportTestSupport.h"
#include "lib/FilePaths.h"
#include "reports/ChrFromStrings.h"
#include "reports/ExportReportGen.h"
#include "reports/ReportDefs.h"
#include "reports/ReportGen.h"

namespace tarvik {
namespace {

// A program folder of its own for the length of one test.
class ScopedProgramFolder {
 public:
  explicit ScopedProgramFolder(const std::filesystem::path& folder) {
    SetProgramFile((folder / "tarvik").string());
  }
  ~ScopedProgramFolder() { SetProgramFile(""); }
  ScopedProgramFolder(const ScopedProgramFolder&) = delete;
  ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;
};

TEST(DefinitionReferences, ResolveOnlyInsideTheProgramFolder) {
  test::TempDir dir;
  const auto prog = dir / "prog";
  std::filesystem::create_directories(prog / "etc");
  test::WriteFileBytes(prog / "etc" / "ok.ini", "[S]\nK=inside\n");
  test::WriteFileBytes(dir / "out.ini", "[S]\nK=outside\n");
  std::filesystem::create_symlink(dir / "out.ini", prog / "etc" / "link.ini");
  ScopedProgramFolder scoped(prog);
  const std::string outside = (dir / "out.ini").string();
  struct Case {
    std::string reference;
    std::string expected;
  };
  const Case cases[] = {
      {"\"etc/ok.ini\".S.K", "inside"},
      {"\"etc\\ok.ini\".S.K", "inside"},
      {"\"" + outside + "\".S.K", ""},
      {"\"../out.ini\".S.K", ""},
      {"\"etc/../../out.ini\".S.K", ""},
      {"\"..\\out.ini\".S.K", ""},
      {"\"etc/link.ini\".S.K", ""},
      {"\"etc/missing.ini\".S.K", ""},
      {"nodots", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveDefinitionReference(c.reference), c.expected) << c.reference;
  }
  std::string list = "@\"etc/ok.ini\".S.K,'second',@\"" + outside + "\".S.K";
  EXPECT_EQ(DefinitionItems(list), (std::vector<std::string>{"inside", "second", ""}));
}

TEST(DefinitionFiles, SecondFileOverridesKeyByKey) {
  auto first = test::CfgFromText("[T]\nA=1\nB=x\nC=3\n");
  auto second = test::CfgFromText("[T]\nB=y\nC=\n");
  TReportDefs defs(*first, second.get());
  EXPECT_EQ(defs.ReadString("T", "A", ""), "1");
  EXPECT_EQ(defs.ReadString("T", "B", ""), "y");
  EXPECT_EQ(defs.ReadString("T", "C", "d"), "");
  EXPECT_EQ(defs.ReadInteger("T", "A", 0), 1);
  EXPECT_EQ(defs.ReadBounded("T", "A", 0, 5, 9), 5);
}

std::vector<std::string> Words(const std::vector<std::string>& lines, bool paragraphs) {
  TChrFromStrings reader(lines, paragraphs);
  std::vector<std::string> words;
  while (!reader.AtEnd()) {
    std::string w = reader.ReadWord();
    if (w.empty()) break;
    words.push_back(w == "\r" ? "<br>" : w == "\n" ? "<nl>" : w);
  }
  return words;
}

TEST(ChrFromStrings, WordsBreaksAndParagraphs) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Words({"a  b\tc"}, false), (V{"a", "b", "c", "<nl>"}));
  EXPECT_EQ(Words({"a~b c"}, false), (V{"a b", "c", "<nl>"}));
  // "\n" breaks at the line end, before "\" or a blank; "\n\" swallows its closing "\".
  EXPECT_EQ(Words({"a\\n b\\n\\c d\\n"}, false),
            (V{"a", "<br>", "b", "<br>", "c", "d", "<br>", "<nl>"}));
  // Not a break inside a word.
  EXPECT_EQ(Words({"x\\nab"}, false), (V{"x\\nab", "<nl>"}));
  EXPECT_EQ(Words({"a", "", "", "b"}, false), (V{"a", "<nl>", "<nl>", "<nl>", "b", "<nl>"}));
  EXPECT_EQ(Words({"a", "", "  ", "b"}, true), (V{"a", "<nl>", "b", "<nl>"}));
  EXPECT_EQ(Words({}, true), V{});
}

TEST(DataItems, NamesWithoutCaseUnknownIgnored) {
  TDataItem item;
  EXPECT_TRUE(DataItemFromName("value", item));
  EXPECT_EQ(item, TDataItem::Value);
  EXPECT_TRUE(DataItemFromName(" SpoolSdev ", item));
  EXPECT_EQ(item, TDataItem::SPoolSdev);
  EXPECT_FALSE(DataItemFromName("VALUES", item));
  EXPECT_FALSE(DataItemFromName("", item));
}

TEST(ExportFileNames, ExtensionAndFormatAgree) {
  struct Case {
    const char* name;
    bool known;
    TExportFormat format;
  };
  const Case cases[] = {
      {"report.txt", true, efText}, {"REPORT.RTF", true, efRtf},     {"r.Rtf", true, efRtf},
      {"r.htm", true, efHtml},      {"r.HTML", true, efHtml},        {"r.pdf", false, efText},
      {"report", false, efText},    {"dir.x/report", false, efText},
  };
  for (const Case& c : cases) {
    TExportFormat f = efText;
    EXPECT_EQ(ExportFormatFromFileName(c.name, f), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(f, c.format) << c.name;
    }
  }
  EXPECT_EQ(ExportFileNameFor("report", efHtml), "report.HTM");
  EXPECT_EQ(ExportFileNameFor("report.txt", efRtf), "report.RTF");
  EXPECT_EQ(ExportFileNameFor("dir.x/report", efText), "dir.x/report.TXT");
}

}  // namespace
}  // namespace tarvik
