// Counts what a loaded module asks of the system through its imports: the
// kernel objects it creates (events, semaphores, timers, threads, files,
// mappings, duplicated handles), the file views it maps, and its reads and
// writes of INI files. Each such import of the module is pointed at a
// wrapper that counts the call and calls on; calls the system's own
// libraries make on the module's behalf (the INI functions open their file
// themselves) are not seen, which is why INI calls are counted apart.
#pragma once

#include <windows.h>

namespace bench {

struct ImportCounts {
  long objects = 0;  // kernel objects created or handles duplicated
  long threads = 0;  // of those, threads
  long views = 0;    // file views mapped
  long ini = 0;      // INI reads and writes
};

// Points `module`'s imports at the counting wrappers; the number of the
// functions it imports among those counted.
int CountImportsOf(HMODULE module);

// The counts so far, over every module counted.
ImportCounts CountedImports();

}  // namespace bench
