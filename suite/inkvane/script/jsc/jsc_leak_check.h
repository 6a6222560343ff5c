// The leak check of a sanitizer build and the script engine. The engine's
// library keeps strings it never frees (the locale tables of its Intl
// objects, the names of private class members), so what it allocates for
// itself while it runs a script is left out of the check. A suppression
// cannot do it: the library has no frame pointers, so a leak's stack names
// the library but none of its functions, and a suppression of the library
// would hide the leaks of every bound method's body too, whose stacks run
// through it. What our code allocates while a script runs (a body, the
// limit callback) is checked again. Without the leak check this is nothing.
#ifndef INKVANE_SCRIPT_JSC_LEAK_CHECK_H_
#define INKVANE_SCRIPT_JSC_LEAK_CHECK_H_

#if defined(__SANITIZE_ADDRESS__)
#define INKVANE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define INKVANE_LEAK_CHECK 1
#endif
#endif

#if defined(INKVANE_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace inkvane {

// While one lives, what this thread allocates is checked for leaks or not;
// scopes nest, the innermost one decides.
class LeakCheckScope {
 public:
  explicit LeakCheckScope(bool checked) {
#if defined(INKVANE_LEAK_CHECK)
    if (checked != checked_) {
      changed_ = true;
      set(checked);
    }
#else
    static_cast<void>(checked);
#endif
  }
  ~LeakCheckScope() {
#if defined(INKVANE_LEAK_CHECK)
    if (changed_) set(!checked_);
#endif
  }
  LeakCheckScope(const LeakCheckScope&) = delete;
  LeakCheckScope& operator=(const LeakCheckScope&) = delete;

#if defined(INKVANE_LEAK_CHECK)
 private:
  static void set(bool checked) {
    if (checked) {
      __lsan_enable();
    } else {
      __lsan_disable();
    }
    checked_ = checked;
  }
  static inline thread_local bool checked_ = true;
  bool changed_ = false;
#endif
};

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_JSC_LEAK_CHECK_H_
