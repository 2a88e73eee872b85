// The member names of one parse, each kept once in its arena: JSON texts
// repeat a few names many times (a list of records), so each record's names
// are the same few texts. A name is found again by the document's index
// hash of its characters (name_hash.h), keyed so that no text can aim at it.
//
// Each name carries a mark for the parse: that hash (for the indexes of
// large objects), and a stamp and position with which an object that is
// being closed finds its duplicate names in one pass.
//
// Thread contract: belongs to the one parse that uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/text.h"

namespace tovrel::detail {

class Arena;

class KeyInterner {
 public:
  struct Mark {
    std::uint32_t hash;      // the index hash of the name
    std::uint32_t stamp;     // the last object close that saw it ...
    std::uint32_t position;  // ... and where, in the members it kept
    std::uint32_t spare;
  };
  static_assert(sizeof(Mark) % 8 == 0, "the text after it stays aligned");

  // The name of this parse with these characters (made in the arena the first
  // time). Throws std::bad_alloc.
  TextBlock* Intern(TextView name, Arena* arena);
  // The mark of a name that Intern returned.
  static Mark& MarkOf(TextBlock* name) {
    return *reinterpret_cast<Mark*>(reinterpret_cast<char*>(name) - sizeof(Mark));
  }
  // A stamp no close has used yet.
  std::uint32_t NewStamp() { return ++stamp_; }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    TextBlock* name = nullptr;
  };
  void Grow();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::uint32_t stamp_ = 0;
};

}  // namespace tovrel::detail
