#pragma once

// Error and message numbers of model files. Their texts are in the language file's ErrorMsg
// and Msg sections.
namespace tarvik {

inline constexpr int kErrNewerFormat = 336;        // common error: format version above 4
inline constexpr int kErrModelFileMissing = 337;   // the model file does not exist
inline constexpr int kErrNotModelFile = 338;       // no section of a model file in it
inline constexpr int kErrModelFileDamaged = 340;   // a count, index or name that cannot be
inline constexpr int kMsgUnknownDiagramKind = 66;  // a diagram kind this program does not know
inline constexpr int kMsgPictureDamaged = 68;      // picture data that does not decode

// The newest format version this program reads.
inline constexpr int kMaxModelFormatVersion = 4;

}  // namespace tarvik
