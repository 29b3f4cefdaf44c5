#include "model/ModImage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tarvik {
namespace {

struct KindRow {
  TGraphicKind kind;
  const char* name;
  const char* extensions;
};

constexpr KindRow kKinds[] = {
    {TGraphicKind::Jpeg, "JPEG", ".jpg;.jpeg"},
    {TGraphicKind::Png, "PNG", ".png"},
    {TGraphicKind::Bmp, "BMP", ".bmp"},
    {TGraphicKind::Metafile, "Metafile", ".wmf;.emf"},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Little- and big-endian reads that never pass the end of the bytes.
struct Bytes {
  std::string_view b;
  bool Has(size_t pos, size_t n) const { return pos <= b.size() && n <= b.size() - pos; }
  std::uint32_t U8(size_t pos) const { return static_cast<unsigned char>(b[pos]); }
  std::uint32_t Le16(size_t p) const { return U8(p) | U8(p + 1) << 8; }
  std::uint32_t Le32(size_t p) const { return Le16(p) | Le16(p + 2) << 16; }
  std::uint32_t Be16(size_t p) const { return U8(p) << 8 | U8(p + 1); }
  std::uint32_t Be32(size_t p) const { return Be16(p) << 16 | Be16(p + 2); }
  std::int32_t SLe32(size_t p) const { return static_cast<std::int32_t>(Le32(p)); }
  std::int16_t SLe16(size_t p) const { return static_cast<std::int16_t>(Le16(p)); }
};

TGraphicHeader SniffPng(const Bytes& in) {
  TGraphicHeader h{TGraphicKind::Png};
  if (in.Has(12, 12) && in.b.substr(12, 4) == "IHDR") {
    h.width = static_cast<long>(in.Be32(16));
    h.height = static_cast<long>(in.Be32(20));
    h.sized = true;
  }
  return h;
}

TGraphicHeader SniffJpeg(const Bytes& in) {
  TGraphicHeader h{TGraphicKind::Jpeg};
  size_t pos = 2;
  while (in.Has(pos, 1)) {
    if (in.U8(pos) != 0xFF) return h;  // lost sync: no size
    while (in.Has(pos, 1) && in.U8(pos) == 0xFF) ++pos;
    if (!in.Has(pos, 1)) return h;
    const std::uint32_t marker = in.U8(pos++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA || !in.Has(pos, 2)) return h;
    const std::uint32_t length = in.Be16(pos);
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (in.Has(pos, 7)) {
        h.height = static_cast<long>(in.Be16(pos + 3));
        h.width = static_cast<long>(in.Be16(pos + 5));
        h.sized = true;
      }
      return h;
    }
    if (length < 2) return h;
    pos += length;
  }
  return h;
}

TGraphicHeader SniffBmp(const Bytes& in) {
  TGraphicHeader h{TGraphicKind::Bmp};
  if (!in.Has(14, 4)) return h;
  const std::uint32_t dib = in.Le32(14);
  if (dib == 12 && in.Has(18, 4)) {
    h.width = in.Le16(18);
    h.height = in.Le16(20);
    h.sized = true;
  } else if (dib >= 16 && in.Has(18, 8)) {
    h.width = std::labs(static_cast<long>(in.SLe32(18)));
    h.height = std::labs(static_cast<long>(in.SLe32(22)));  // negative: stored top-down
    h.sized = true;
  }
  return h;
}

// Enhanced metafile: the frame rectangle is kept in hundredths of a millimetre.
TGraphicHeader SniffEmf(const Bytes& in) {
  TGraphicHeader h{TGraphicKind::Metafile};
  const long long left = in.SLe32(24), top = in.SLe32(28), right = in.SLe32(32),
                  bottom = in.SLe32(36);
  h.width = static_cast<long>(std::llabs(right - left));
  h.height = static_cast<long>(std::llabs(bottom - top));
  h.sized = true;
  return h;
}

// Placeable metafile: a bounding box in units of which `inch` make one inch.
TGraphicHeader SniffPlaceableWmf(const Bytes& in) {
  TGraphicHeader h{TGraphicKind::Metafile};
  const long long inch = in.Le16(14);
  if (inch == 0) return h;
  const long long w = std::llabs(static_cast<long long>(in.SLe16(10)) - in.SLe16(6));
  const long long hh = std::llabs(static_cast<long long>(in.SLe16(12)) - in.SLe16(8));
  h.width = static_cast<long>((w * 2540 + inch / 2) / inch);
  h.height = static_cast<long>((hh * 2540 + inch / 2) / inch);
  h.sized = true;
  return h;
}

}  // namespace

std::string GraphicKindName(TGraphicKind kind) {
  for (const auto& row : kKinds) {
    if (row.kind == kind) return row.name;
  }
  return {};
}

std::string GraphicKindExtensions(TGraphicKind kind) {
  for (const auto& row : kKinds) {
    if (row.kind == kind) return row.extensions;
  }
  return {};
}

TGraphicKind GraphicKindFromName(std::string_view name) {
  for (const auto& row : kKinds) {
    if (EqualNoCase(row.name, name)) return row.kind;
  }
  return TGraphicKind::None;
}

TGraphicKind GraphicKindFromExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty()) return TGraphicKind::None;
  for (const auto& row : kKinds) {
    std::string_view list = row.extensions;
    while (!list.empty()) {
      const size_t end = std::min(list.find(';'), list.size());
      std::string_view one = list.substr(0, end);
      if (!one.empty() && one.front() == '.') one.remove_prefix(1);
      if (EqualNoCase(one, extension)) return row.kind;
      list.remove_prefix(std::min(end + 1, list.size()));
    }
  }
  return TGraphicKind::None;
}

TGraphicHeader SniffGraphic(std::string_view bytes) {
  const Bytes in{bytes};
  if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return SniffPng(in);
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return SniffJpeg(in);
  if (bytes.substr(0, 2) == "BM") return SniffBmp(in);
  if (in.Has(0, 44) && in.Le32(0) == 1 && bytes.substr(40, 4) == " EMF") return SniffEmf(in);
  if (in.Has(0, 22) && in.Le32(0) == 0x9AC6CDD7u) return SniffPlaceableWmf(in);
  if (in.Has(0, 6) && (in.Le16(0) == 1 || in.Le16(0) == 2) && in.Le16(2) == 9 &&
      (in.Le16(4) == 0x0300 || in.Le16(4) == 0x0100)) {
    return {TGraphicKind::Metafile};  // plain metafile: no size in its header
  }
  return {};
}

long PixelsToHundredthsMm(long pixels) {
  const long long scaled = static_cast<long long>(pixels) * 2540;
  return static_cast<long>(scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96));
}

// --- TModImage

void TModImage::Load(std::string_view kind_name, std::string bytes) {
  const TGraphicKind kind = GraphicKindFromName(kind_name);
  if (kind == TGraphicKind::None) {
    Clear();
    return;
  }
  header_ = SniffGraphic(bytes);
  if (header_.kind != kind) header_ = TGraphicHeader{kind};
  kind_ = kind;
  bytes_ = std::move(bytes);
  Changed();
}

bool TModImage::LoadFromFile(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  std::string bytes = std::move(content).str();
  TGraphicKind kind = SniffGraphic(bytes).kind;
  if (kind == TGraphicKind::None) {
    const size_t dot = file_name.find_last_of('.');
    const size_t slash = file_name.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      kind = GraphicKindFromExtension(std::string_view(file_name).substr(dot));
    }
  }
  if (kind == TGraphicKind::None) return false;
  Load(GraphicKindName(kind), std::move(bytes));
  return true;
}

void TModImage::Clear() {
  kind_ = TGraphicKind::None;
  bytes_.clear();
  header_ = {};
  Changed();
}

long TModImage::PixelWidth() const {
  return kind_ == TGraphicKind::Metafile ? 0 : header_.width;
}

long TModImage::PixelHeight() const {
  return kind_ == TGraphicKind::Metafile ? 0 : header_.height;
}

long TModImage::Width() const {
  return kind_ == TGraphicKind::Metafile ? header_.width : PixelsToHundredthsMm(header_.width);
}

long TModImage::Height() const {
  return kind_ == TGraphicKind::Metafile ? header_.height : PixelsToHundredthsMm(header_.height);
}

// --- TImageItem / TImageCollection / TMBaseWithImages

TImageItem::TImageItem(TImageCollection* collection) : TChangeCtrldObj(collection) {
  if (collection != nullptr) picture_.OnChange = collection->on_picture_change_;
}

TImageItem* TImageCollection::Image(int index) {
  if (index < 0) return nullptr;
  // An index read from a damaged file must not fill the memory with empty pictures.
  if (index >= kMaxImages) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  while (Count() <= index) new TImageItem(this);
  return Item(index);
}

void TImageCollection::SetOnPictureChange(const TModImage::TPictureEvent& handler) {
  if (handler == on_picture_change_) return;
  on_picture_change_ = handler;
  for (int i = 0; i < Count(); ++i) Item(i)->Picture().OnChange = handler;
}

TImageCollection& TMBaseWithImages::Images() {
  if (!images_) images_ = std::make_unique<TImageCollection>();
  return *images_;
}

std::string TMBaseWithImages::ImageCaption(int index) {
  TImageItem* item = Image(index);
  return item != nullptr ? item->Caption().Text() : std::string();
}

void TMBaseWithImages::SetImageCaption(int index, std::string caption) {
  if (TImageItem* item = Image(index)) item->Caption().SetText(std::move(caption));
}

std::vector<std::string>* TMBaseWithImages::ImageNotes(int index) {
  TImageItem* item = Image(index);
  return item != nullptr ? &item->Notes() : nullptr;
}

}  // namespace tarvik
