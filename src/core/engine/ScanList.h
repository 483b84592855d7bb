#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace replivo {

// Folders waiting to be scanned, in the order they were added. A folder already listed
// (the same path by the platform's rules: byte for byte on Linux) is not added again.
// Not thread-safe: the engine guards it with its lock.
class ScanList {
 public:
  // False when the folder is listed already.
  bool Add(std::string_view folder);
  // Replaces the contents, each folder once, in the given order.
  void Assign(const std::vector<std::string>& folders);
  // The first folder; the list must not be empty.
  const std::string& First() const { return folders_.front(); }
  void RemoveFirst();
  void Clear();
  std::size_t Count() const { return folders_.size(); }
  bool Empty() const { return folders_.empty(); }
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
  std::unordered_set<std::string> listed_;
};

}  // namespace replivo
