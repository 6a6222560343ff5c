#include "spell/hunspell_library.h"

namespace loomrun {
namespace {

// Placeholder until the run-time binding lands.
class UnavailableSpellLibrary : public SpellLibrary {
 public:
  bool bind(std::u16string& error) override {
    error = u"Hunspell library is not available";
    return false;
  }
  std::unique_ptr<SpellDictionary> createDictionary(const std::string&, const std::string&) override {
    return nullptr;
  }
};

}  // namespace

SpellLibrary& systemSpellLibrary() {
  static UnavailableSpellLibrary library;
  return library;
}

}  // namespace loomrun
