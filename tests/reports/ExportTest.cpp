#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ReportTestSupport.h"
#include "lib/Exceptions.h"
#include "model/ModImage.h"
#include "reports/ExportReportGen.h"
#include "reports/ReportErrors.h"

namespace tarvik {
namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Export : public ::testing::Test {
 protected:
  test::ScopedShippedConversion conversion_;
  test::ShippedExportFiles files_;
};

TEST_F(Export, ModelTextsAreEscapedForHtmlAndRtf) {
  auto model = test::SampleModel("Mass <m> & {x} \"q\" \\\\ }{");
  auto gen = test::Exported(*model, files_);
  const std::string& html = gen->Html();
  EXPECT_NE(html.find("<title>Mass &lt;m&gt; &amp; {x} &quot;q&quot;"), std::string::npos);
  EXPECT_NE(html.find("<h1>Mass &lt;m&gt; &amp; {x} &quot;q&quot;"), std::string::npos);
  EXPECT_EQ(html.find("<m>"), std::string::npos);
  EXPECT_NE(html.find("{braces}, &lt;angles&gt; &amp; &quot;quotes&quot;."), std::string::npos);
  const std::string& rtf = gen->Rtf();
  EXPECT_NE(rtf.find("Mass <m> & \\'7bx\\'7d \"q\""), std::string::npos);
  EXPECT_NE(rtf.find("\\'7bbraces\\'7d"), std::string::npos);
  // Braces balance: nothing from the model can close or open a group.
  EXPECT_EQ(Count(rtf, "{") - Count(rtf, "\\'7b"), Count(rtf, "}") - Count(rtf, "\\'7d"));
  EXPECT_NE(gen->Text().find("{braces}, <angles> & \"quotes\"."), std::string::npos);
}

TEST_F(Export, TextEndsWithOneLineBreak) {
  auto model = test::SampleModel();
  auto gen = test::Exported(*model, files_);
  const std::string text = gen->Output(efText);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(Export, HiddenColumnIsInNoTable) {
  auto model = test::SampleModel();
  TReportOptions options = test::AllColumns();
  auto all = test::Exported(*model, files_, options);
  options.BudgetCol[4] = false;
  auto hidden = test::Exported(*model, files_, options);
  for (const std::string* out : {&hidden->Html(), &hidden->Rtf(), &hidden->Text()}) {
    EXPECT_EQ(out->find("Distribution"), std::string::npos);
  }
  EXPECT_NE(all->Html().find("Distribution"), std::string::npos);
  // Each row of the budget (heading included) loses one cell; the bottom line has four
  // columns and keeps them.
  TReportDefs defs(*files_.exs);
  TTableBudget budget(defs, *model->Find("l"), options);
  budget.Prepare(nullptr, TMarkupFont{});
  EXPECT_EQ(Count(all->Rtf(), "\\cellx") - Count(hidden->Rtf(), "\\cellx"), budget.RowCount());
  EXPECT_EQ(Count(all->Html(), "<th") + Count(all->Html(), "<td") - Count(hidden->Html(), "<th") -
                Count(hidden->Html(), "<td"),
            budget.RowCount());
}

TEST_F(Export, NotExportableSectionIsReportedAndTheRestWritten) {
  auto model = test::SampleModel();
  auto exs = test::CfgFromText(
      "[Sections MR]\n0=Title\n1=Bogus,'Heading'\n2=Description,'About'\n[Title]\nStyle=Title\n");
  auto lng = test::CfgFromText("[Export]\n0=Title,Title\n1=Description,Description\n");
  TExportReportGen gen(*model, {exs.get(), files_.htm.get(), files_.rtf.get(), lng.get()},
                       test::AllColumns());
  EXPECT_EQ(gen.Run(), (std::vector<std::string>{"Bogus"}));
  EXPECT_NE(gen.Text().find("Second paragraph"), std::string::npos);
  EXPECT_EQ(gen.Text().find("Heading"), std::string::npos);
}

TEST_F(Export, SelectionByPosition) {
  auto model = test::SampleModel();
  TExportReportGen gen(*model, files_.Files(), test::AllColumns());
  const auto sections = gen.ExportableSections();
  std::vector<bool> selected(sections.size(), false);
  selected[1] = true;  // Description only
  EXPECT_TRUE(gen.Run(selected).empty());
  EXPECT_EQ(gen.Text().find("Calibration of a gauge block"), std::string::npos);
  EXPECT_NE(gen.Text().find("Second paragraph"), std::string::npos);
}

TEST_F(Export, SectionListWithoutKeyZeroIsEmpty) {
  auto model = test::SampleModel();
  auto exs = test::CfgFromText("[Sections MR]\n1=Title\n");
  TExportReportGen gen(*model, {exs.get(), files_.htm.get(), files_.rtf.get(), files_.lng.get()},
                       test::AllColumns());
  gen.Run();
  EXPECT_EQ(gen.Output(efText), "\r\n");
  EXPECT_NE(gen.Html().find("<body>"), std::string::npos);
  EXPECT_EQ(gen.Html().find("<h1>"), std::string::npos);
}

TEST_F(Export, ModelWithoutQuantitiesStillHasTitleAndDescription) {
  TCustomModel model;
  model.SetTitle("Empty model");
  model.Description() = {"Nothing to compute."};
  auto gen = test::Exported(model, files_);
  const std::string text = gen->Text();
  EXPECT_NE(text.find("Empty model"), std::string::npos);
  EXPECT_NE(text.find("Nothing to compute."), std::string::npos);
  for (const char* heading : {"Model equation", "List of quantities", "Quantities"}) {
    EXPECT_EQ(text.find(heading), std::string::npos) << heading;
  }
}

TEST_F(Export, EntriesWithNumbersWhileMsgNo) {
  auto model = test::SampleModel();
  TReportOptions options = test::AllColumns();
  options.MsgNo = true;
  auto gen = test::Exported(*model, files_, options);
  EXPECT_NE(gen->Text().find("1:Author: A. Metrologist"), std::string::npos);
  EXPECT_NE(gen->Text().find("3:Value: 50.000623 mm"), std::string::npos);
}

TEST_F(Export, DataItemsOfTheTypes) {
  auto model = test::SampleModel();
  auto gen = test::Exported(*model, files_);
  const std::string text = gen->Text();
  // The range of the rectangular input prints through the range entry with both ends.
  EXPECT_NE(text.find("Interval: -0.05 K ... 0.05 K"), std::string::npos) << text;
  EXPECT_NE(text.find("Number of observations: 5"), std::string::npos);
  EXPECT_NE(text.find("Method of observation: readings"), std::string::npos);
}

TEST_F(Export, PicturesGoIntoRtfAndHtmlAsTheirBytes) {
  auto model = test::SampleModel();
  const std::string png(
      "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
      "\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0D\x49\x44\x41\x54\x78\xDA\x63\x64\x60"
      "\xF8\x5F\x0F\x00\x02\x87\x01\x80\xEB\x47\xBA\x92\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60"
      "\x82",
      70);
  TImageItem& item = *model->Image(0);
  item.Picture().Load("PNG", png);
  item.Caption().SetText("Set-up <1>");
  auto gen = test::Exported(*model, files_);
  // 1 x 1 pixel at 96 per inch: 26 hundredths of a millimetre, 14 twips.
  EXPECT_NE(gen->Rtf().find("{\\pict\\pngblip\\picwgoal14\\pichgoal14 \r\n89504e470d0a1a0a"),
            std::string::npos);
  EXPECT_NE(gen->Html().find("<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB"),
            std::string::npos);
  EXPECT_NE(gen->Html().find("alt=\"Set-up &lt;1&gt;\""), std::string::npos);
  EXPECT_NE(gen->Text().find("Set-up <1>"), std::string::npos);
}

TEST_F(Export, WriteNeverLeavesAPartialFile) {
  auto model = test::SampleModel();
  auto gen = test::Exported(*model, files_);
  test::TempDir dir;
  try {
    WriteExport(*gen, efHtml, (dir / "missing" / "r.htm").string());
    ADD_FAILURE();
  } catch (const EUncertError& e) {
    EXPECT_EQ(e.Number(), kErrReportCreate);
  }
  const auto file = dir / "r.txt";
  test::WriteFileBytes(file, "old");
  WriteExport(*gen, efText, file.string());
  EXPECT_EQ(test::ReadFileBytes(file), gen->Output(efText));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace tarvik
