#include "persistence/Persistence.h"

#include "lib/Messages.h"
#include "model/FileRefs.h"
#include "persistence/SourceFiles.h"

namespace tarvik {

void InitPersistence() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule("tarvik_persistence", [] {
    RegisterModule("tarvik_persistence", TARVIK_VERSION, "12/14/2026");
    static TCachedSourceReader reader;
    SetSourceModelReader(&reader);
  });
}

}  // namespace tarvik
