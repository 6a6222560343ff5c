#include "document.h"

namespace inkvane::model {
}  // namespace inkvane::model
