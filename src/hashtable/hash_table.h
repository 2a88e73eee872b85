// Placeholder until the hash table is built: an instance that refers to no table.
#pragma once
namespace tovrel {
inline constexpr int kItemInteger = 3;
inline constexpr int kItemText = 10;
inline constexpr int kItemBytes = 11;
class HashTable {
 public:
  bool Create(int keyKind, int valueKind) { created_ = true; return true; }
  void Detach() { created_ = false; }
  bool IsCreated() const { return created_; }
 private:
  bool created_ = false;
};
}  // namespace tovrel
