#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "ReportTestSupport.h"
#include "reports/ExportReportGen.h"

namespace tarvik {
namespace {

// The golden files were read by eye once; TARVIK_UPDATE_GOLDEN=1 writes them anew.
class Golden : public ::testing::Test {
 protected:
  static std::filesystem::path File(const std::string& name) {
    return test::SourceDir() / "tests" / "reports" / "golden" / name;
  }

  void Compare(const std::string& name, const std::string& actual) {
    if (std::getenv("TARVIK_UPDATE_GOLDEN")) {
      std::filesystem::create_directories(File(name).parent_path());
      test::WriteFileBytes(File(name), actual);
      return;
    }
    ASSERT_TRUE(std::filesystem::exists(File(name))) << File(name);
    EXPECT_EQ(test::ReadFileBytes(File(name)), actual) << name;
  }

  test::ScopedShippedConversion conversion_;
  test::ShippedExportFiles files_;
};

TEST_F(Golden, AllThreeFormats) {
  auto model = test::SampleModel();
  auto gen = test::Exported(*model, files_);
  Compare("gauge-block.txt", gen->Output(efText));
  Compare("gauge-block.rtf", gen->Output(efRtf));
  Compare("gauge-block.htm", gen->Output(efHtml));
}

// No row of a table has more cells than its heading row (the bottom line of a budget has
// fewer).
void ExpectRectangularTables(const pugi::xml_node& root) {
  for (const auto& t : root.select_nodes("//table")) {
    size_t width = 0;
    for (const auto& row : t.node().children("tr")) {
      size_t cells = 0;
      for (const auto& cell : row.children()) {
        const std::string name = cell.name();
        if (name == "td" || name == "th") ++cells;
      }
      if (width == 0) width = cells;
      EXPECT_LE(cells, width);
      EXPECT_GT(cells, 0u);
    }
    EXPECT_GT(width, 0u);
  }
}

// Paragraphs and headings hold only phrasing content, as HTML requires.
void ExpectPhrasingOnly(const pugi::xml_node& root) {
  static const std::set<std::string> kPhrasing = {"sub", "sup", "i", "b", "br", "span", "img"};
  for (const char* tag : {"p", "h1", "h2", "h3"}) {
    for (const auto& found : root.select_nodes((std::string("//") + tag).c_str())) {
      for (const auto& child : found.node().children()) {
        if (child.type() != pugi::node_element) continue;
        EXPECT_TRUE(kPhrasing.count(child.name())) << "<" << child.name() << "> in <" << tag << ">";
      }
    }
  }
}

TEST_F(Golden, HtmlIsWellFormed) {
  auto model = test::SampleModel("Model <with> & \"markup\" x_1_ \\alpha\\");
  auto gen = test::Exported(*model, files_);
  const std::string html = gen->Html();
  ASSERT_EQ(html.rfind("<!DOCTYPE html>\r\n", 0), 0u);
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = test::ParseHtml(html, doc);
  ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
  const pugi::xml_node root = doc.child("html");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root.child("head").child("meta").attribute("charset").value(), "utf-8");
  EXPECT_EQ(std::string(root.child("head").child_value("title")),
            "Model <with> & \"markup\" x_1 \xCE\xB1");
  EXPECT_EQ(std::string(root.child("body").child_value("h1")).substr(0, 24),
            "Model <with> & \"markup\" ");
  ExpectRectangularTables(root);
  ExpectPhrasingOnly(root);
  EXPECT_GE(root.select_nodes("//table").size(), 4u);
}

TEST_F(Golden, RtfOpensInAWordProcessor) {
  const char* office = nullptr;
  for (const char* name : {"libreoffice", "soffice"}) {
    const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) {
      office = name;
      break;
    }
  }
  if (!office) GTEST_SKIP() << "LibreOffice is not installed: the RTF is not opened";
  auto model = test::SampleModel();
  auto gen = test::Exported(*model, files_);
  test::TempDir dir;
  WriteExport(*gen, efRtf, (dir / "report.rtf").string());
  const std::string command =
      std::string(office) + " --headless --norestore -env:UserInstallation=file://" +
      (dir / "profile").string() + " --convert-to pdf --outdir " + dir.path().string() + " " +
      (dir / "report.rtf").string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(std::filesystem::exists(dir / "report.pdf"));
  EXPECT_GT(std::filesystem::file_size(dir / "report.pdf"), 1000u);
}

}  // namespace
}  // namespace tarvik
