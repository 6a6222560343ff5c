// For the engine's tests only: the engine library (INKVANE_LIBRARY_PATH)
// bound at run time as the tool binds it, for each test, and let go after.
#ifndef INKVANE_LIBRARY_TEST_H_
#define INKVANE_LIBRARY_TEST_H_

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace inkvane {

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(INKVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }
  // The exported function `name` as F; a failure when it is missing.
  template <class F>
  F bind(const char* name) {
    void* symbol = dlsym(library_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
  }
  void* library_ = nullptr;
};

}  // namespace inkvane

#endif  // INKVANE_LIBRARY_TEST_H_
