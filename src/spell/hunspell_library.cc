#include "spell/hunspell_library.h"

#include <mutex>

#include "platform/library.h"

namespace loomrun {
namespace {

struct Hunhandle;

struct HunspellFunctions {
  Hunhandle* (*create)(const char* affixPath, const char* wordListPath) = nullptr;
  int (*spell)(Hunhandle*, const char* word) = nullptr;
  int (*suggest)(Hunhandle*, char*** list, const char* word) = nullptr;
  void (*freeList)(Hunhandle*, char*** list, int count) = nullptr;
  int (*add)(Hunhandle*, const char* word) = nullptr;
  void (*destroy)(Hunhandle*) = nullptr;
};

// Handles are not as independent as they look: every UTF-8 dictionary
// shares one process-wide case table, which Hunspell_create fills or counts
// up and Hunspell_destroy counts down and frees at zero, without locking.
// Two of these at once can lose a count, after which the table is freed
// under the feet of the handles still suggesting on other threads (or
// freed twice). So creates and destroys run one at a time; checking and
// suggesting only read the table, and need no lock.
std::mutex& lifetimeMutex() {
  static std::mutex mutex;
  return mutex;
}

class HunspellDictionary : public SpellDictionary {
 public:
  HunspellDictionary(const HunspellFunctions& functions, Hunhandle* handle)
      : functions_(functions), handle_(handle) {}
  ~HunspellDictionary() override {
    std::lock_guard<std::mutex> lock(lifetimeMutex());
    functions_.destroy(handle_);
  }

  bool spell(const std::string& word) override {
    return functions_.spell(handle_, word.c_str()) != 0;
  }
  std::vector<std::string> suggest(const std::string& word) override {
    char** list = nullptr;
    int count = functions_.suggest(handle_, &list, word.c_str());
    std::vector<std::string> suggestions;
    if (list != nullptr) {
      for (int i = 0; i < count; ++i) suggestions.emplace_back(list[i] != nullptr ? list[i] : "");
      functions_.freeList(handle_, &list, count);
    }
    return suggestions;
  }
  void add(const std::string& word) override { functions_.add(handle_, word.c_str()); }

 private:
  const HunspellFunctions& functions_;
  Hunhandle* handle_;
};

class HunspellLibrary : public SpellLibrary {
 public:
  bool bind(std::u16string& error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!attempted_) {
      attempted_ = true;
      bound_ = load(error_);
    }
    if (!bound_) error = error_;
    return bound_;
  }

  std::unique_ptr<SpellDictionary> createDictionary(const std::string& affixPath,
                                                    const std::string& wordListPath) override {
    std::u16string ignored;
    if (!bind(ignored)) return nullptr;
    Hunhandle* handle = nullptr;
    {
      std::lock_guard<std::mutex> lock(lifetimeMutex());
      handle = functions_.create(affixPath.c_str(), wordListPath.c_str());
    }
    if (handle == nullptr) return nullptr;
    return std::make_unique<HunspellDictionary>(functions_, handle);
  }

 private:
  bool load(std::u16string& error) {
    std::u16string reason;
    library_ = SharedLibrary::openFromSearchPath(kHunspellLibraryName, reason);
    if (!library_) {
      error = u"cannot load the Hunspell library " + std::u16string(kHunspellLibraryName) +
              (reason.empty() ? u"" : u": " + reason);
      return false;
    }
    HunspellFunctions functions;
    return bindSymbol(functions.create, "Hunspell_create", error) &&
           bindSymbol(functions.spell, "Hunspell_spell", error) &&
           bindSymbol(functions.suggest, "Hunspell_suggest", error) &&
           bindSymbol(functions.freeList, "Hunspell_free_list", error) &&
           bindSymbol(functions.add, "Hunspell_add", error) &&
           bindSymbol(functions.destroy, "Hunspell_destroy", error) &&
           (functions_ = functions, true);
  }

  template <typename Function>
  bool bindSymbol(Function& function, const char* name, std::u16string& error) {
    function = reinterpret_cast<Function>(library_->symbol(name));
    if (function != nullptr) return true;
    std::u16string wideName(name, name + std::char_traits<char>::length(name));
    error = u"the Hunspell library " + std::u16string(kHunspellLibraryName) + u" lacks " +
            wideName;
    library_.reset();
    return false;
  }

  std::mutex mutex_;
  bool attempted_ = false;
  bool bound_ = false;
  std::u16string error_;
  std::unique_ptr<SharedLibrary> library_;
  HunspellFunctions functions_;
};

}  // namespace

SpellLibrary& systemSpellLibrary() {
  // Never destroyed: handles may outlive static destruction order.
  static HunspellLibrary* library = new HunspellLibrary;
  return *library;
}

}  // namespace loomrun
