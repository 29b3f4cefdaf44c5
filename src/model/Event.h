#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

namespace tarvik {

// An event handler: a callback together with the object and method it calls into. Two handlers
// compare equal when they call the same method of the same object, so that setting a handler
// that is already set can be recognised (as with an object-method pair).
template <typename... Args>
class TEvent {
 public:
  TEvent() = default;

  template <typename T, typename M>
  requires std::is_member_function_pointer_v<M> TEvent(T* target, M method)
      : call_([target, method](Args... args) { (target->*method)(args...); }), target_(target) {
    static_assert(sizeof(M) <= sizeof(method_), "member function pointer too large");
    std::memcpy(method_.data(), &method, sizeof(M));
  }

  // A free callback; equal only to copies of itself.
  explicit TEvent(std::function<void(Args...)> callback)
      : call_(std::move(callback)), serial_(NextSerial()) {}

  explicit operator bool() const { return static_cast<bool>(call_); }
  const void* Target() const { return target_; }

  void operator()(Args... args) const {
    if (call_) call_(args...);
  }

  friend bool operator==(const TEvent& l, const TEvent& r) {
    if (!l.call_ || !r.call_) return !l.call_ && !r.call_;
    return l.target_ == r.target_ && l.method_ == r.method_ && l.serial_ == r.serial_;
  }

 private:
  static std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
  }

  std::function<void(Args...)> call_;
  const void* target_ = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> method_{};
  std::uint64_t serial_ = 0;
};

}  // namespace tarvik
