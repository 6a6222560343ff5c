// A dictionary and a spell library that answer from tables and record what
// they were asked; safe to share between threads.
#ifndef LOOMRUN_TESTING_FAKE_DICTIONARY_H_
#define LOOMRUN_TESTING_FAKE_DICTIONARY_H_

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "spell/spell_library.h"

namespace loomrun {

// What one handle was asked, kept after the handle is destroyed.
struct FakeDictionaryLog {
  std::vector<std::string> spelled;    // words given to spell, in order
  std::vector<std::string> suggested;  // words given to suggest, in order
  std::vector<std::string> added;      // words given to add, in order
  bool destroyed = false;
  // When destroyed: 1 for the first fake handle the process destroyed, 2
  // for the next, and so on; 0 while alive.
  unsigned long destroyedOrder = 0;
};

class FakeDictionary : public SpellDictionary {
 public:
  // Words outside `known` are misspelt; `suggestions` answers suggest (a
  // word missing from it has none). Added words become known.
  explicit FakeDictionary(std::set<std::string> known = {},
                          std::map<std::string, std::vector<std::string>> suggestions = {});
  ~FakeDictionary() override;

  bool spell(const std::string& word) override;
  std::vector<std::string> suggest(const std::string& word) override;
  void add(const std::string& word) override;

  // A copy of the log so far.
  FakeDictionaryLog log() const;
  // How long each suggest takes, so that tests can keep several threads busy.
  std::chrono::milliseconds suggestDelay{0};
  std::shared_ptr<const FakeDictionaryLog> sharedLog() const { return log_; }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> known_;
  std::map<std::string, std::vector<std::string>> suggestions_;
  std::shared_ptr<FakeDictionaryLog> log_;
};

// Hands out FakeDictionary handles for the affix paths it was told about.
class FakeSpellLibrary : public SpellLibrary {
 public:
  struct Language {
    std::set<std::string> known;
    std::map<std::string, std::vector<std::string>> suggestions;
    std::chrono::milliseconds suggestDelay{0};
  };

  bool bind(std::u16string& error) override;
  std::unique_ptr<SpellDictionary> createDictionary(const std::string& affixPath,
                                                    const std::string& wordListPath) override;

  // Affix path (UTF-8) to the words of that dictionary; an affix path not
  // listed makes createDictionary return null.
  std::map<std::string, Language> languages;
  bool bindResult = true;
  std::u16string bindError = u"cannot load the Hunspell library libfake.so";

  // What was asked, in order: "bind", "create(<affix>,<word list>)".
  std::vector<std::string> calls() const;
  // The affix path and the log of every handle made so far, in order.
  std::vector<std::pair<std::string, std::shared_ptr<const FakeDictionaryLog>>> made() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::pair<std::string, std::shared_ptr<const FakeDictionaryLog>>> made_;
};

}  // namespace loomrun

#endif  // LOOMRUN_TESTING_FAKE_DICTIONARY_H_
