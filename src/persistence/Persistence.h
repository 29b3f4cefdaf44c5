#pragma once

// Start-up of model persistence.
namespace tarvik {

// Registers the module and installs the cached source-file reader, through which imported
// quantities read their model files. Call once at start-up; later calls do nothing.
void InitPersistence();

}  // namespace tarvik
