// One loaded Hunspell dictionary (a handle), behind an interface so that
// word checking and the ignore list can be tested against a fake.
#ifndef LOOMRUN_SPELL_DICTIONARY_H_
#define LOOMRUN_SPELL_DICTIONARY_H_

#include <string>
#include <vector>

namespace loomrun {

class SpellDictionary {
 public:
  virtual ~SpellDictionary() = default;
  // Hunspell_spell: true when the UTF-8 word is correct.
  virtual bool spell(const std::string& word) = 0;
  // Hunspell_suggest: the suggestions in Hunspell's order, possibly none.
  virtual std::vector<std::string> suggest(const std::string& word) = 0;
  // Hunspell_add: accepts the word for the life of the handle.
  virtual void add(const std::string& word) = 0;
};

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_DICTIONARY_H_
