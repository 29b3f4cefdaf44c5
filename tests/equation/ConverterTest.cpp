#include <gtest/gtest.h>

#include "MarkupTestSupport.h"
#include "equation/Converter.h"
#include "equation/FontMaps.h"
#include "equation/SymbolFont.h"

namespace tarvik {
namespace {

// A small conversion file whose every entry a test below looks at.
const char* const kFixture =
    "[Config]\n"
    "subscript.size=80\n"
    "subscript.offset=50\n"
    "superscript.size=70\n"
    "superscript.offset=-30\n"
    "[Fonts]\n"
    "greek=Symbol,0,[]\n"
    "big=Courier,150,[Bold]\n"
    "[convert]\n"
    "alpha=a,greek\n"
    "two='x',,#178,big\n"
    "[additional convert]\n"
    "pm=#177\n"
    "[hidden convert]\n"
    "derive=#182,greek\n"
    "[commands]\n"
    "b=fontstyle,[Bold]\n"
    "it=fontstyle,[Italic],fontsize,50\n"
    "rm=fontname,'Times New Roman'\n"
    "n=newline\n"
    "tab=tab\n"
    "odd=wobble,3,fontstyle,[Underline]\n";

class Converter : public ::testing::Test {
 protected:
  Converter() : converter_(test::TablesFromText(kFixture)) {
    TMarkupFont font;
    font.Name = "Arial";
    font.Size = 10;  // 13 pixels at 96 per inch
    converter_.SetBaseFont(font);
  }

  // The runs as "text" with "_" before a subscript and "^" before a superscript run.
  std::string Runs(std::string_view markup, bool rich = true, bool accelerator = false) {
    converter_.Convert(markup, rich, accelerator);
    std::string out;
    for (const TCNVRec& r : converter_.Runs()) {
      if (!out.empty()) out += '|';
      if (r.Subscript) out += '_';
      if (r.Superscript) out += '^';
      if (r.LineBreak) out += "<br>";
      if (r.Tab) out += "<tab>";
      out += r.Text;
    }
    return out;
  }

  Tconverter converter_;
  TFixedFontMeasure measure_;
};

TEST_F(Converter, SubscriptsSuperscriptsAndWhatEndsThem) {
  EXPECT_EQ(Runs("x_1 + y"), "x|_1| + y");  // the blank ends the subscript
  EXPECT_EQ(Runs("x_1_y"), "x|_1|y");
  EXPECT_EQ(Runs("x__y"), "x|y");  // several toggles end both
  EXPECT_EQ(Runs("10^-3 m"), "10|^-3| m");
  EXPECT_EQ(Runs("10^-3 m", false), "10^-3 m");  // without rich mode "^" is a character
  EXPECT_EQ(Runs("a^2_i"), "a|^2|_i");
  EXPECT_EQ(Runs("&File", true, true), "F|ile");
  EXPECT_TRUE(converter_.Run(0).Font.Style & fsUnderline);
  EXPECT_EQ(Runs("&File"), "&File");
}

TEST_F(Converter, EscapesBecomeRunsInTheirFonts) {
  EXPECT_EQ(Runs("\\alpha\\_0"), "a|_0");
  EXPECT_EQ(converter_.Run(0).Font.Name, "Symbol");
  EXPECT_TRUE(converter_.Run(0).NameChanged);
  EXPECT_EQ(Runs("\\alpha_0"), "a|_0");  // the subscript character also ends the escape
  EXPECT_EQ(Runs("u\\pm\\v\\derive\\"), "u|\xB1|v|\xB6");
  // Two items; the second in a font 150 % as large and bold.
  EXPECT_EQ(Runs("\\two\\"), "x|\xB2");
  EXPECT_EQ(converter_.Run(1).Font.Name, "Courier");
  EXPECT_EQ(converter_.Run(1).Font.Size, 15);
  EXPECT_EQ(converter_.Run(1).Font.Style, fsBold);
  EXPECT_TRUE(converter_.Run(1).SizeChanged && converter_.Run(1).StyleChanged);
  EXPECT_FALSE(converter_.Run(0).FontChanged());
  // Defined nowhere, unterminated, empty: literal text.
  EXPECT_EQ(Runs("\\xyz\\ a"), "\\xyz\\ a");
  EXPECT_EQ(Runs("a\\alpha"), "a|a");
  EXPECT_EQ(Runs("a\\"), "a|\\");
  EXPECT_EQ(Runs("\\\\\\"), "\\\\|\\");
  EXPECT_EQ(Runs("a\\b\\c"), "a|c");  // a style command without its sign does nothing
}

TEST_F(Converter, FontCommandsLastUntilUndoneOrANewBaseFont) {
  EXPECT_EQ(Runs("a\\b+\\b\\b-\\c"), "a|b|c");
  EXPECT_EQ(converter_.Run(1).Font.Style, fsBold);
  EXPECT_FALSE(converter_.Run(1).StyleChanged);  // compared with the font current then
  EXPECT_EQ(converter_.Run(2).Font.Style, 0u);

  Runs("\\it+\\x");
  EXPECT_EQ(converter_.Run(0).Font.Style, fsItalic);
  EXPECT_EQ(converter_.Run(0).Font.Size, 5);
  Runs("y");  // still italic and small
  EXPECT_EQ(converter_.Run(0).Font.Size, 5);
  Runs("\\it-\\\\rm+\\z");
  EXPECT_EQ(converter_.Run(0).Font.Name, "Times New Roman");
  EXPECT_EQ(converter_.Run(0).Font.Size, 10);
  Runs("\\rm-\\z");
  EXPECT_EQ(converter_.Run(0).Font.Name, "Arial");

  Runs("\\b+\\bold");
  converter_.SaveBaseFont();
  TMarkupFont other = converter_.BaseFont();
  other.Size = 12;
  converter_.SetBaseFont(other);  // a new base font drops the runs and the commands
  EXPECT_EQ(converter_.Count(), 0);
  Runs("w");
  EXPECT_EQ(converter_.Run(0).Font.Style, 0u);
  converter_.RestoreBaseFont();
  EXPECT_EQ(converter_.BaseFont().Size, 10);

  // Unknown command words skip their argument.
  Runs("\\odd+\\u");
  EXPECT_EQ(converter_.Run(0).Font.Style, fsUnderline);
  // Commands are escapes without meaning outside rich mode.
  EXPECT_EQ(Runs("\\b+\\x", false), "\\b+|\\x");
}

TEST_F(Converter, OffsetsAndSizesOfSubAndSuperscripts) {
  converter_.Convert("\\b+\\x_1^2", true);
  const TCNVRec& sub = converter_.Run(1);
  EXPECT_EQ(sub.FontSize, 10);
  EXPECT_EQ(sub.FontHeight, -13);
  EXPECT_EQ(sub.Font.Size, 8);     // 80 %
  EXPECT_EQ(sub.Font.Style, 0u);   // no bold in sub- and superscripts
  EXPECT_EQ(sub.OffsetPixels, 7);  // -11·50/100 (rounded -6) - (-13)
  EXPECT_EQ(sub.OffsetPoints, 6);  // 10 - 8·50/100
  const TCNVRec& super = converter_.Run(2);
  EXPECT_EQ(super.Font.Size, 7);      // 70 %
  EXPECT_EQ(super.OffsetPixels, -3);  // -(-9·(-30)/100)
  EXPECT_EQ(super.OffsetPoints, -2);  // 7·(-30)/100
  EXPECT_EQ(converter_.Run(0).OffsetPixels, 0);
}

TEST_F(Converter, MeasuringRunsTabsAndLines) {
  // The stand-in measure: 3/5 of 13 pixels per character.
  converter_.Convert("ab\\tab\\   c", true);
  ASSERT_EQ(converter_.Count(), 3);  // the blanks after a tab are skipped
  EXPECT_TRUE(converter_.Run(1).Tab);
  EXPECT_EQ(converter_.RunsWidth(0, &measure_), 0);
  EXPECT_EQ(converter_.RunsWidth(1, &measure_), 16);   // 26·3/5 = 15.6
  EXPECT_EQ(converter_.RunsWidth(2, &measure_), 47);   // the tab step: 78·3/5 = 46.8
  EXPECT_EQ(converter_.RunsWidth(99, &measure_), 47);  // limited to the last run's start
  EXPECT_EQ(converter_.LineWidth(&measure_), 55);
  converter_.Convert("\\tab\\\\tab\\", true);  // a width on a step moves a whole step
  EXPECT_EQ(converter_.LineWidth(&measure_), 94);
  converter_.Convert("a\\n\\b", true);
  EXPECT_TRUE(converter_.Run(1).LineBreak);

  converter_.Convert("x", true);
  EXPECT_EQ(converter_.LineHeight(&measure_), 13);
  converter_.Convert("x_1", true);
  EXPECT_EQ(converter_.LineHeight(&measure_), 18);  // 11 high, 7 down
  EXPECT_EQ(converter_.LineHeight(), 18);           // the default measure is the stand-in
}

TEST_F(Converter, MalformedMarkupNeverFails) {
  std::string toggles;
  for (int i = 0; i < 5000; ++i) toggles += "x_^";
  converter_.Convert(toggles, true);
  EXPECT_LE(converter_.Count(), 10000);
  converter_.Convert(std::string(20000, '\\'), true);  // 10000 empty escapes, literal
  EXPECT_EQ(converter_.Count(), 10000);
  converter_.Convert("\\" + std::string(100000, 'a') + "\\", true);
  ASSERT_EQ(converter_.Count(), 1);
  EXPECT_EQ(converter_.Run(0).Text.size(), 100002u);
  converter_.Convert(std::string("a\0b\\\0c", 6), true);
  EXPECT_EQ(converter_.Count(), 2);
  std::string commands;
  for (int i = 0; i < 3000; ++i) commands += "\\it+\\\\b-\\\\n\\\\tab\\";
  converter_.Convert(commands, true);
  EXPECT_EQ(converter_.Count(), 6000);
  EXPECT_THROW(converter_.Run(6000), EListError);
  EXPECT_THROW(converter_.Run(-1), EListError);
}

// Every Greek letter and the signs of metrology, through the conversion file the program
// ships, to the screen (Unicode), RTF and HTML.
TEST(ShippedConversions, GreekLettersAndSigns) {
  Tconverter converter(test::ShippedTables());
  const char* const letters[] = {"alpha", "beta",    "gamma",   "delta", "epsilon", "zeta",
                                 "eta",   "theta",   "iota",    "kappa", "lambda",  "mu",
                                 "nu",    "xi",      "omicron", "pi",    "rho",     "sigma",
                                 "tau",   "upsilon", "phi",     "chi",   "psi",     "omega"};
  auto check = [&](const std::string& escape, char32_t expected) {
    SCOPED_TRACE(escape);
    converter.Convert("\\" + escape + "\\", true);
    ASSERT_EQ(converter.Count(), 1);
    const TCNVRec& run = converter.Run(0);
    ASSERT_EQ(run.Text.size(), 1u);
    const unsigned char c = static_cast<unsigned char>(run.Text[0]);
    EXPECT_EQ(FontCharToUnicode(run.Font.Name, c), expected);
    EXPECT_EQ(THTMLmanager::EscapeText(run.Font.Name, run.Text),
              "&#" + std::to_string(static_cast<unsigned long>(expected)) + ";");
    const std::string rtf = TRTFmanager::EscapeText(run.Font.Name, run.Text);
    if (IsSymbolFont(run.Font.Name)) {
      const std::string unicode = "\\u" + std::to_string(static_cast<unsigned long>(expected));
      EXPECT_EQ(rtf.substr(0, unicode.size()), unicode);
      EXPECT_FALSE(rtf.size() > unicode.size() && std::isdigit(rtf[unicode.size()]));
    } else {
      EXPECT_EQ(static_cast<char32_t>(c), expected);  // code page 1252 = Latin-1 here
      EXPECT_EQ(rtf, std::string("\\'") + "0123456789abcdef"[c >> 4] + "0123456789abcdef"[c & 15]);
    }
  };
  for (int i = 0; i < 24; ++i) {
    // Unicode keeps the alphabet in order, with the final sigma between rho and sigma.
    const char32_t small = 0x3B1 + i + (i >= 17 ? 1 : 0);
    check(letters[i], small);
    std::string capital = letters[i];
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    check(capital, small - 0x20);
  }
  check("deg", 0xB0);
  check("micro", 0xB5);
  check("pm", 0xB1);
  check("cdot", 0xB7);
  check("sqrt", 0x221A);
  check("infty", 0x221E);
  check("Ohm", 0x3A9);
  check("Angstrom", 0xC5);
  check("partial", 0x2202);
  check("le", 0x2264);
  check("approx", 0x2248);

  converter.Convert("\\permil\\", true);
  EXPECT_EQ(FontTextToUtf8(converter.Run(0).Font.Name, converter.Run(0).Text), "\xE2\x80\xB0");
  EXPECT_EQ(THTMLmanager::EscapeText(converter.Run(0).Font.Name, converter.Run(0).Text), "&#8240;");
  converter.Convert("\\alpha\\_i", true);
  EXPECT_EQ(FontTextToUtf8(converter.Run(0).Font.Name, converter.Run(0).Text), "\xCE\xB1");
  // The derivative name of the default format.
  converter.Convert("\\derive\\y\\sl\\\\derive\\x", false);
  std::string shown;
  for (const TCNVRec& r : converter.Runs()) shown += FontTextToUtf8(r.Font.Name, r.Text);
  EXPECT_EQ(shown, "\xE2\x88\x82y/\xE2\x88\x82x");
  // The escapes the program writes for its own characters.
  converter.Convert("\\bs\\\\us\\\\up\\", true);
  shown.clear();
  for (const TCNVRec& r : converter.Runs()) shown += r.Text;
  EXPECT_EQ(shown, "\\_^");
  converter.Convert("\\b+\\B\\b-\\\\i+\\I\\i-\\\\n\\", true);
  EXPECT_EQ(converter.Run(0).Font.Style, fsBold);
  EXPECT_EQ(converter.Run(1).Font.Style, fsItalic);
  EXPECT_TRUE(converter.Run(2).LineBreak);
}

// Plain text for places without fonts: the characters code page 1252 has, the other escapes
// as written.
TEST(ShippedConversions, PlainText) {
  const auto tables = test::ShippedTables();
  const std::pair<const char*, const char*> cases[] = {
      {"=2*\\micro\\m", "=2*\xB5m"},
      {"x_1_ \\pm\\ 2\\deg\\", "x1 \xB1 2\xB0"},
      {"10^-3 \\permil\\ \\cdot\\ a", "10^-3 \x89 \xB7 a"},
      {"\\alpha\\_0_ + \\Omega\\", "\\alpha\\0 + \\Omega\\"},
      {"\\bs\\n\\us\\", "\\n_"},
      {"\\xyz\\ \\b+\\", "\\xyz\\ \\b+\\"},  // no fonts without rich mode
      {"\\", "\\"},
  };
  for (const auto& [markup, text] : cases)
    EXPECT_EQ(MarkupPlainText(markup, tables), text) << markup;
  // A symbol-font sign that code page 1252 has: the multiplication sign of "Symbol".
  const auto signs =
      test::TablesFromText("[Fonts]\ns=Symbol,0,[]\n[convert]\nx=#180,s,a,,#180,s\n");
  EXPECT_EQ(MarkupPlainText("\\x\\", signs),
            "\xD7"
            "a\xD7");
}

TEST(ConversionFile, EntriesAreReadTo255Characters) {
  const std::string x255(255, 'x'), x250(250, 'x'), f252(252, 'F'), n240(240, 'N');
  const auto tables = test::TablesFromText(
      "[Fonts]\nwide=" + f252 + ",150,[Bold]\n" + "[convert]\nexact=" + x255 + "\nover=" + x255 +
      "y\nsplit=" + x250 + ",,abcdefg\n" + "[commands]\nlong=fontname," + n240 + ",fontsize,50\n");
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } cases[] = {
      {"exact", {x255}},
      {"over", {x255}},
      {"split", {x250, "abc"}},  // ",,abc" ends the 255 characters
  };
  for (const auto& c : cases) {
    const TConversionEntry* entry = tables->Conversion(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    std::vector<std::string> texts;
    for (const TConversionItem& item : *entry) texts.push_back(item.Text);
    EXPECT_EQ(texts, c.texts) << c.name;
  }
  // The size "150" loses its last digit and the style set is not read.
  const TConversionFont* wide = tables->Font("wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->Name, f252);
  EXPECT_EQ(wide->SizePercent, 15);
  EXPECT_EQ(wide->Style, 0u);
  // "fontsize" is cut to "fonts", a word that is no command.
  const TCommandEntry* command = tables->Command("long");
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->size(), 2u);
  EXPECT_EQ((*command)[0].Kind, TCommandKind::FontName);
  EXPECT_EQ((*command)[0].Name, n240);
  EXPECT_EQ((*command)[1].Kind, TCommandKind::Other);
}

TEST(FontMaps, RtfFontTable) {
  TRTFmanager rtf;
  rtf.SetFont(-1, "x");
  EXPECT_EQ(rtf.FontCount(), 0);
  rtf.SetFont(2, "Symbol");
  EXPECT_EQ(rtf.FontCount(), 3);
  EXPECT_EQ(rtf.FontName(0), " ");
  EXPECT_EQ(rtf.FontIndexText("Symbol"), "2");
  EXPECT_EQ(rtf.FontIndexText("symbol"), "-1");
  EXPECT_EQ(rtf.FontName(7), "");
  EXPECT_EQ(TRTFmanager::FontNumber("\\f12\\fs20"), 12);
  EXPECT_EQ(TRTFmanager::FontNumber("{\\rtf1"), 1);
  EXPECT_EQ(TRTFmanager::FontNumber("\\b"), -1);
  EXPECT_EQ(TRTFmanager::FontNumber("\\fs"), -1);
  EXPECT_EQ(TRTFmanager::FontNumber("\\f99999999999"), -1);
  EXPECT_EQ(TRTFmanager::EscapeText("Arial", "a\\-{b}\tc\n\xE9"), "a\\-\\'7bb\\'7d\\tab c \\'e9");
}

TEST(FontMaps, HtmlFontTagsAreReadOncePerFont) {
  TCustomCfgFile file;
  file.LoadFromBytes("[HTML Fonts]\nCourier='<tt>','</tt>'\n[Config]\nx=1\n");
  THTMLmanager html(&file);
  EXPECT_EQ(html.FontBegin("Courier"), "<tt>");
  EXPECT_EQ(html.FontEnd("COURIER"), "</tt>");
  file.WriteString("HTML Fonts", "Courier", "'<code>','</code>'");
  EXPECT_EQ(html.FontBegin("courier"), "<tt>");  // the last font is not read again
  EXPECT_EQ(html.FontBegin("Arial"), "");
  EXPECT_EQ(html.FontBegin("Courier"), "<code>");
  EXPECT_EQ(html.Config("x"), "1");
  EXPECT_EQ(html.Config("y"), "");
  EXPECT_EQ(THTMLmanager::EscapeText("Arial", "a<b>&\"c\"|d\\-e\xE9\x80"),
            "a&lt;b&gt;&amp;&quot;c&quot;<br>d-<br>e&#233;&#8364;");
}

}  // namespace
}  // namespace tarvik
