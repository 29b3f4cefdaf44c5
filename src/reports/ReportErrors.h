#pragma once

// Error and message numbers of the reports. Their texts are in the language file.
namespace tarvik {

inline constexpr int kErrTableNoColumns = 331;   // a report table without columns
inline constexpr int kErrReportCreate = 805;     // the report file cannot be created
inline constexpr int kErrUncertaintyKind = 905;  // an expanded-uncertainty form outside 0..3
inline constexpr int kMsgNothingSelected = 10;   // no report section chosen for export
inline constexpr int kMsgOverwrite = 43;         // the export file exists: overwrite?
inline constexpr int kMsgNotExportable = 71;     // a listed section cannot be exported

}  // namespace tarvik
