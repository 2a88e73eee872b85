#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace tovrel {

bool FillRandomBytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // getrandom may return fewer bytes than asked (large requests, signals).
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace tovrel
