// EditLog: the member puts and item appends of one call, taken back (the
// last first) when the call fails before it is over, so that it changes
// everything it was to or nothing.
//
// A call that puts several copies into a tree (AssignMembers, AppendItems,
// a merge) may run out of memory half-way; it throws std::bad_alloc then, and
// the log, going out of scope unkept, takes out what was put in and puts
// back what it replaced. A call that gets to its end keeps the log (Keep).
// A member that a put replaced stays alive (out of its object) until then:
// put back, or let go of when the kept log goes.
//
// Thread contract: belongs to the call that makes it, which has the tree to
// itself.
#pragma once

#include <cstdint>
#include <vector>

#include "json/node.h"
#include "json/text.h"

namespace tovrel::detail {

class EditLog {
 public:
  EditLog() = default;
  ~EditLog();
  EditLog(const EditLog&) = delete;
  EditLog& operator=(const EditLog&) = delete;

  // As ObjectPut into an object (of that kind already): child goes in under
  // name, replacing a member of that name in its place, or last. Takes child
  // over (child.release()) unless it throws std::bad_alloc, which changes
  // nothing. False when the object has no member table.
  bool Put(JsonNode* object, TextView name, OwnedNode& child);
  // As ArrayAppend to an array (of that kind already), with the same rules.
  bool Append(JsonNode* array, OwnedNode& child);
  // The call is over: its changes stay.
  void Keep() noexcept { kept_ = true; }

 private:
  struct Entry {
    JsonNode* container;
    std::int32_t position;  // the member replaced; -1: the child was appended
    JsonNode* replaced;
  };
  std::vector<Entry> entries_;
  bool kept_ = false;
};

}  // namespace tovrel::detail
