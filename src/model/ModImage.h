#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/ChangeCtrl.h"
#include "model/Event.h"

namespace tarvik {

// The graphic kinds a model picture can hold.
enum class TGraphicKind { None, Jpeg, Png, Bmp, Metafile };

// Kind name ("JPEG", "PNG", "BMP", "Metafile") and file extensions (".jpg;.jpeg", ...).
std::string GraphicKindName(TGraphicKind kind);
std::string GraphicKindExtensions(TGraphicKind kind);
// Case-insensitive lookup of a kind name; None when unknown.
TGraphicKind GraphicKindFromName(std::string_view name);
// Kind for a file extension with or without the dot, case-insensitive; None when unknown.
TGraphicKind GraphicKindFromExtension(std::string_view extension);

// What the header of picture bytes tells: the kind and the size. Metafiles report their frame in
// hundredths of a millimetre, the others their size in pixels.
struct TGraphicHeader {
  TGraphicKind kind = TGraphicKind::None;
  long width = 0;   // pixels, or 0.01 mm for a metafile
  long height = 0;  // pixels, or 0.01 mm for a metafile
  bool sized = false;
};

// Reads the header of picture bytes; kind None when the bytes are of no known kind.
TGraphicHeader SniffGraphic(std::string_view bytes);

// Pixels at 96 per inch in hundredths of a millimetre, rounded to nearest.
long PixelsToHundredthsMm(long pixels);

// A picture of a model: the bytes of one graphic as its kind writes them to a file. Decoding is
// left to the layers that draw; the core only reads kind and size from the header.
class TModImage {
 public:
  using TPictureEvent = TEvent<TModImage*>;

  // Takes the bytes as a graphic of the named kind; an unknown kind clears the picture. Bytes
  // whose header does not read are kept as they are (shown as a placeholder) with no size.
  void Load(std::string_view kind_name, std::string bytes);
  // Takes a file's bytes; the kind comes from the header, else from the extension. False when
  // the file cannot be read or is of no known kind (the picture is then unchanged).
  bool LoadFromFile(const std::string& file_name);
  // The bytes of the current graphic (empty without one).
  const std::string& Save() const { return bytes_; }
  void Clear();

  TGraphicKind Kind() const { return kind_; }
  // Kind name of the current graphic, empty without one.
  std::string KindName() const { return GraphicKindName(kind_); }
  bool Empty() const { return kind_ == TGraphicKind::None; }
  // Whether the header could be read (size known).
  bool Sized() const { return header_.sized; }
  long PixelWidth() const;
  long PixelHeight() const;
  // Size in hundredths of a millimetre.
  long Width() const;
  long Height() const;

  // Raised whenever the picture changes.
  TPictureEvent OnChange;

 private:
  void Changed() { OnChange(this); }

  TGraphicKind kind_ = TGraphicKind::None;
  std::string bytes_;
  TGraphicHeader header_;
};

// A caption string owned by an image item.
class TStringObj {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

class TImageCollection;

// One picture with its caption and notes.
class TImageItem : public TChangeCtrldObj {
 public:
  explicit TImageItem(TImageCollection* collection = nullptr);

  TModImage& Picture() { return picture_; }
  const TModImage& Picture() const { return picture_; }
  TStringObj& Caption() { return caption_; }
  const TStringObj& Caption() const { return caption_; }
  std::vector<std::string>& Notes() { return notes_; }
  const std::vector<std::string>& Notes() const { return notes_; }

  // How the picture is placed: display size in hundredths of a millimetre, fitted to the
  // available space ("FA"), alignment (0 left, 1 right, 2 centre).
  int DisplayHeight = 1000;
  int DisplayWidth = 1000;
  bool FitArea = true;
  int Alignment = 2;

 private:
  TModImage picture_;
  TStringObj caption_;
  std::vector<std::string> notes_;
};

class TImageCollection : public TCollection {
 public:
  static constexpr int kMaxImages = 65536;

  TImageItem* Item(int index) const { return ItemAs<TImageItem>(index); }
  // Appends empty items until index exists; nullptr for index < 0; std::out_of_range from
  // kMaxImages on.
  TImageItem* Image(int index);

  // Handed to the picture of every item, existing and new; setting the same handler again does
  // nothing.
  const TModImage::TPictureEvent& OnPictureChange() const { return on_picture_change_; }
  void SetOnPictureChange(const TModImage::TPictureEvent& handler);

 private:
  friend class TImageItem;
  TModImage::TPictureEvent on_picture_change_;
};

// A model item with pictures (the model, the quantities).
class TMBaseWithImages : public TMBaseObj {
 public:
  using TMBaseObj::TMBaseObj;

  // Created on first use.
  TImageCollection& Images();
  int ImageCount() { return Images().Count(); }
  // Item i, appending empty ones as needed; nullptr for i < 0.
  TImageItem* Image(int index) { return Images().Image(index); }
  // Caption of image i (appending as Image does); empty for i < 0.
  std::string ImageCaption(int index);
  void SetImageCaption(int index, std::string caption);
  // Notes of image i (appending as Image does); nullptr for i < 0.
  std::vector<std::string>* ImageNotes(int index);

 private:
  std::unique_ptr<TImageCollection> images_;
};

}  // namespace tarvik
