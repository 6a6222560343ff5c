/*
 * Answers spelling questions from in-memory tables and logs each one, so a test can check what was
 * asked and in which order handles were destroyed. FakeSpellLibrary builds a FakeDictionary for a
 * listed affix path and keeps a shared pointer to its log, which therefore outlives the
 * dictionary. Library and dictionaries each guard their own records with their own mutex.
 */
#include "testing/fake_dictionary.h"

#include <atomic>
#include <thread>

namespace loomrun {
namespace {

// Shared by the handles of the whole process, which each lock a different mutex, hence atomic.
std::atomic<unsigned long> destroyedHandles{0};

}  // namespace

FakeDictionary::FakeDictionary(std::set<std::string> known,
                               std::map<std::string, std::vector<std::string>> suggestions)
    : known_(std::move(known)),
      suggestions_(std::move(suggestions)),
      log_(std::make_shared<FakeDictionaryLog>()) {}

FakeDictionary::~FakeDictionary() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_->destroyed = true;
  log_->destroyedOrder = ++destroyedHandles;
}

bool FakeDictionary::spell(const std::string& word) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_->spelled.push_back(word);
  return known_.count(word) > 0;
}

std::vector<std::string> FakeDictionary::suggest(const std::string& word) {
  // Sleeps before taking the lock, so a slow suggest does not hold up spell or add on other
  // threads.
  if (suggestDelay.count() > 0) std::this_thread::sleep_for(suggestDelay);
  std::lock_guard<std::mutex> lock(mutex_);
  log_->suggested.push_back(word);
  auto found = suggestions_.find(word);
  return found == suggestions_.end() ? std::vector<std::string>{} : found->second;
}

void FakeDictionary::add(const std::string& word) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_->added.push_back(word);
  known_.insert(word);
}

FakeDictionaryLog FakeDictionary::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return *log_;
}

bool FakeSpellLibrary::bind(std::u16string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back("bind");
  if (!bindResult) error = bindError;
  return bindResult;
}

std::unique_ptr<SpellDictionary> FakeSpellLibrary::createDictionary(
    const std::string& affixPath, const std::string& wordListPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded before the lookup, so a refused path still shows in calls() though not in made(). The
  // word list path takes no other part.
  calls_.push_back("create(" + affixPath + "," + wordListPath + ")");
  auto found = languages.find(affixPath);
  if (found == languages.end()) return nullptr;
  auto dictionary =
      std::make_unique<FakeDictionary>(found->second.known, found->second.suggestions);
  dictionary->suggestDelay = found->second.suggestDelay;
  made_.emplace_back(affixPath, dictionary->sharedLog());
  return dictionary;
}

std::vector<std::string> FakeSpellLibrary::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::pair<std::string, std::shared_ptr<const FakeDictionaryLog>>>
FakeSpellLibrary::made() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return made_;
}

}  // namespace loomrun
