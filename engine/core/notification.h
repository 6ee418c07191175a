#pragma once
// Static notifications: multicast lists of callbacks.
#include <cstdint>
#include <functional>
#include <vector>

namespace stage {

// Subscribers are called in subscription order. Subscribing or unsubscribing during a raise
// takes effect for the next raise. A subscriber is identified by the id it got.
template <class... Args>
class Notification {
 public:
  using Callback = std::function<void(Args...)>;
  using Id = std::uint64_t;

  Id subscribe(Callback cb) {
    Id id = ++nextId_;
    entries_.push_back({id, std::move(cb)});
    return id;
  }
  void unsubscribe(Id id) {
    for (auto& e : entries_)
      if (e.id == id) e.removed = true;
    if (depth_ == 0) compact();
  }
  void clear() {
    for (auto& e : entries_) e.removed = true;
    if (depth_ == 0) compact();
  }
  std::size_t size() const {
    std::size_t n = 0;
    for (auto& e : entries_) n += e.removed ? 0 : 1;
    return n;
  }
  bool empty() const { return size() == 0; }

  void raise(Args... args) {
    const std::size_t count = entries_.size();
    ++depth_;
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i].removed) continue;
      Callback cb = entries_[i].cb;  // the vector may grow while it runs
      cb(args...);
    }
    if (--depth_ == 0) compact();
  }
  void operator()(Args... args) { raise(args...); }

 private:
  struct Entry {
    Id id;
    Callback cb;
    bool removed = false;
  };
  void compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
  }
  std::vector<Entry> entries_;
  Id nextId_ = 0;
  int depth_ = 0;
};

}  // namespace stage
