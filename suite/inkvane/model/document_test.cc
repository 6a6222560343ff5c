#include "document.h"

#include <gtest/gtest.h>

namespace inkvane::model {
namespace {

TEST(ElementTest, EmptyHandleIsNotAlive) {
  Element element;
  EXPECT_EQ(element.documentId(), 0u);
}

}  // namespace
}  // namespace inkvane::model
