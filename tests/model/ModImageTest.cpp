#include "model/ModImage.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace tarvik {
namespace {

void PutLe(std::string& b, size_t at, std::uint32_t v, int bytes) {
  if (b.size() < at + static_cast<size_t>(bytes)) b.resize(at + static_cast<size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

void PutBe(std::string& b, size_t at, std::uint32_t v, int bytes) {
  if (b.size() < at + static_cast<size_t>(bytes)) b.resize(at + static_cast<size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) {
    b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
  }
}

// Headers as the file formats define them; image data is not needed to read the size.
std::string Png(std::uint32_t w, std::uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  PutBe(b, 8, 13, 4);
  b += "IHDR";
  PutBe(b, 16, w, 4);
  PutBe(b, 20, h, 4);
  return b;
}

std::string Jpeg(std::uint32_t w, std::uint32_t h) {
  std::string b("\xFF\xD8", 2);
  b += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);  // APP0
  b += std::string("\xFF\xC0\x00\x11\x08", 5);  // SOF0, length 17, 8-bit precision
  const size_t at = b.size();
  PutBe(b, at, h, 2);
  PutBe(b, at + 2, w, 2);
  b += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  return b;
}

std::string Bmp(std::int32_t w, std::int32_t h) {
  std::string b = "BM";
  PutLe(b, 14, 40, 4);
  PutLe(b, 18, static_cast<std::uint32_t>(w), 4);
  PutLe(b, 22, static_cast<std::uint32_t>(h), 4);
  return b;
}

std::string Emf(std::int32_t frame_w, std::int32_t frame_h) {
  std::string b;
  PutLe(b, 0, 1, 4);
  PutLe(b, 4, 108, 4);
  PutLe(b, 24, 100, 4);  // frame left, top, right, bottom in 0.01 mm
  PutLe(b, 28, 200, 4);
  PutLe(b, 32, static_cast<std::uint32_t>(100 + frame_w), 4);
  PutLe(b, 36, static_cast<std::uint32_t>(200 + frame_h), 4);
  b.resize(40);
  b += " EMF";
  b.resize(108, '\0');
  return b;
}

std::string PlaceableWmf(int w_units, int h_units, int inch) {
  std::string b;
  PutLe(b, 0, 0x9AC6CDD7u, 4);
  PutLe(b, 10, static_cast<std::uint32_t>(w_units), 2);
  PutLe(b, 12, static_cast<std::uint32_t>(h_units), 2);
  PutLe(b, 14, static_cast<std::uint32_t>(inch), 2);
  b.resize(40, '\0');
  return b;
}

TEST(ModImage, ReadsKindAndSizeFromHeaders) {
  struct Case {
    std::string bytes;
    TGraphicKind kind;
    long width, height;  // pixels, or 0.01 mm for metafiles
  };
  const Case cases[] = {
      {Png(640, 480), TGraphicKind::Png, 640, 480},
      {Jpeg(1024, 768), TGraphicKind::Jpeg, 1024, 768},
      {Bmp(96, -48), TGraphicKind::Bmp, 96, 48},  // top-down bitmap
      {Emf(21000, 29700), TGraphicKind::Metafile, 21000, 29700},
      {PlaceableWmf(1440, 720, 1440), TGraphicKind::Metafile, 2540, 1270},
  };
  for (const auto& c : cases) {
    const TGraphicHeader h = SniffGraphic(c.bytes);
    EXPECT_EQ(h.kind, c.kind);
    EXPECT_TRUE(h.sized);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
  }
  EXPECT_EQ(SniffGraphic("GIF89a").kind, TGraphicKind::None);
  EXPECT_EQ(SniffGraphic("").kind, TGraphicKind::None);
  // Truncated headers give the kind without a size, never a read past the end.
  EXPECT_FALSE(SniffGraphic(Png(1, 1).substr(0, 18)).sized);
  EXPECT_FALSE(SniffGraphic(Jpeg(1, 1).substr(0, 26)).sized);
  EXPECT_FALSE(SniffGraphic("BM").sized);
}

TEST(ModImage, SizeInHundredthsOfMillimetres) {
  TModImage bmp;
  bmp.Load("BMP", Bmp(96, 192));
  EXPECT_EQ(bmp.Width(), 2540);
  EXPECT_EQ(bmp.Height(), 5080);
  // 2540/96 = 26.46 per pixel: rounded to nearest, not cut.
  EXPECT_EQ(PixelsToHundredthsMm(1), 26);
  EXPECT_EQ(PixelsToHundredthsMm(2), 53);
  EXPECT_EQ(PixelsToHundredthsMm(3), 79);

  TModImage emf;
  emf.Load("metafile", Emf(21000, 29700));
  EXPECT_EQ(emf.KindName(), "Metafile");
  EXPECT_EQ(emf.Width(), 21000);
  EXPECT_EQ(emf.Height(), 29700);
}

TEST(ModImage, KindNamesAndExtensions) {
  EXPECT_EQ(GraphicKindFromName("jpeg"), TGraphicKind::Jpeg);
  EXPECT_EQ(GraphicKindFromName("Png"), TGraphicKind::Png);
  EXPECT_EQ(GraphicKindFromName("GIF"), TGraphicKind::None);
  EXPECT_EQ(GraphicKindFromExtension(".JPEG"), TGraphicKind::Jpeg);
  EXPECT_EQ(GraphicKindFromExtension("emf"), TGraphicKind::Metafile);
  EXPECT_EQ(GraphicKindFromExtension(".wmf"), TGraphicKind::Metafile);
  EXPECT_EQ(GraphicKindFromExtension("."), TGraphicKind::None);
  EXPECT_EQ(GraphicKindExtensions(TGraphicKind::Jpeg), ".jpg;.jpeg");
}

TEST(ModImage, KeepsBytesAndClearsOnUnknownKind) {
  TModImage pic;
  int changes = 0;
  pic.OnChange = TModImage::TPictureEvent([&](TModImage*) { ++changes; });
  const std::string png = Png(10, 20);
  pic.Load("PNG", png);
  EXPECT_EQ(pic.Save(), png);
  EXPECT_EQ(pic.KindName(), "PNG");
  EXPECT_EQ(pic.PixelHeight(), 20);

  // A metafile that nothing here can read is kept byte for byte, without a size.
  const std::string odd = "not a metafile header";
  pic.Load("Metafile", odd);
  EXPECT_EQ(pic.Save(), odd);
  EXPECT_FALSE(pic.Sized());
  EXPECT_EQ(pic.Width(), 0);

  pic.Load("TIFF", png);
  EXPECT_TRUE(pic.Empty());
  EXPECT_EQ(pic.Save(), "");
  EXPECT_EQ(changes, 3);
}

TEST(ModImage, LoadsFilesByHeaderThenExtension) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "shot.dat", Jpeg(3, 4));
  test::WriteFileBytes(dir / "drawing.WMF", "no header at all");
  test::WriteFileBytes(dir / "notes.txt", "text");
  TModImage pic;
  ASSERT_TRUE(pic.LoadFromFile((dir / "shot.dat").string()));
  EXPECT_EQ(pic.Kind(), TGraphicKind::Jpeg);
  ASSERT_TRUE(pic.LoadFromFile((dir / "drawing.WMF").string()));
  EXPECT_EQ(pic.Kind(), TGraphicKind::Metafile);
  EXPECT_FALSE(pic.LoadFromFile((dir / "notes.txt").string()));
  EXPECT_FALSE(pic.LoadFromFile((dir / "missing.png").string()));
  EXPECT_EQ(pic.Kind(), TGraphicKind::Metafile);
}

TEST(ModImage, ImagesGrowOnDemandAndShareTheChangeHandler) {
  TMBaseWithImages item("q", nullptr, nullptr);
  EXPECT_EQ(item.ImageCount(), 0);
  EXPECT_EQ(item.Image(-1), nullptr);
  EXPECT_EQ(item.ImageCaption(-1), "");
  ASSERT_NE(item.Image(3), nullptr);
  EXPECT_EQ(item.ImageCount(), 4);
  EXPECT_TRUE(item.Image(0)->Picture().Empty());
  item.SetImageCaption(5, "scale");
  EXPECT_EQ(item.ImageCount(), 6);
  EXPECT_EQ(item.ImageCaption(5), "scale");
  item.ImageNotes(6)->push_back("note");
  EXPECT_EQ(item.ImageCount(), 7);
  EXPECT_EQ(item.ImageNotes(6)->size(), 1u);
  EXPECT_THROW(item.Image(TImageCollection::kMaxImages), std::out_of_range);

  int changes = 0;
  const TModImage::TPictureEvent handler([&](TModImage*) { ++changes; });
  item.Images().SetOnPictureChange(handler);
  item.Image(2)->Picture().Load("PNG", Png(1, 1));
  item.Image(8)->Picture().Load("PNG", Png(1, 1));  // appended after the handler was set
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(item.Images().OnPictureChange(), handler);
}

}  // namespace
}  // namespace tarvik
