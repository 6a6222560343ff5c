#include <new>
#include <optional>
#include <vector>

#include "engine/engine_session.h"
#include "host/decimal.h"
#include "host/document_types.h"
#include "host/file_names.h"
#include "host/scratch_file.h"
#include "modes/modes.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "spell/dictionary_loading.h"
#include "spell/ignore_list.h"
#include "spell/progress_line.h"
#include "spell/spell_library.h"
#include "spell/spell_report.h"
#include "spell/text_lines.h"
#include "spell/word_check.h"
#include "spell/word_letters.h"

namespace loomrun {
namespace {

// Passes everything on and remembers the added words, so that the handles
// of the suggestion threads can be taught exactly the same ones. Added words
// are taught in the form the words of the text are asked in, so that an
// ignored word written with combining marks or ligatures is accepted.
class RecordingDictionary : public SpellDictionary {
 public:
  explicit RecordingDictionary(SpellDictionary& inner) : inner_(inner) {}
  bool spell(const std::string& word) override { return inner_.spell(word); }
  std::vector<std::string> suggest(const std::string& word) override {
    return inner_.suggest(word);
  }
  void add(const std::string& word) override {
    std::u16string wide = fromUtf8(word);
    std::u16string form = dictionaryForm(wide);
    added.push_back(form == wide ? word : toUtf8(form));
    inner_.add(added.back());
  }
  std::vector<std::string> added;

 private:
  SpellDictionary& inner_;
};

// One engine session that saves the document's plain text to `textPath`.
// 0 on success, else the mode's exit status.
int extractText(const RunOptions& options, Host& host, const std::u16string& textPath) {
  EngineSession session(options, host);
  if (!session.started()) return 2;
  Pageloom& pageloom = session.pageloom();
  int opened = pageloom.OpenFile(options.inputPath, u"");
  if (opened != 0) {
    host.console.writeError(u"OpenFile failed (" + decimalText(opened) + u"): " + options.inputPath +
                            u"\n");
    return 1;
  }
  int saved = pageloom.SaveFile(kPlainTextSaveType, textPath, nullptr);
  pageloom.CloseFile();
  session.endPageloomFirst();
  // Text the engine could not write (a full disk) is no text to check: an
  // empty report would call the document free of misspellings.
  if (saved != 0) {
    host.console.writeError(u"SaveFile failed (" + decimalText(saved) + u"): " + textPath + u"\n");
    return 2;
  }
  return 0;
}

std::function<std::unique_ptr<SpellDictionary>()> handleMaker(
    SpellLibrary& library, const std::u16string& dictionariesDirectory,
    const std::u16string& language, std::vector<std::string> addedWords) {
  return [&library, affix = toLibraryPath(affixPath(dictionariesDirectory, language)),
          wordList = toLibraryPath(wordListPath(dictionariesDirectory, language)),
          addedWords = std::move(addedWords)]() -> std::unique_ptr<SpellDictionary> {
    std::unique_ptr<SpellDictionary> handle = library.createDictionary(affix, wordList);
    if (handle) {
      for (const std::string& word : addedWords) handle->add(word);
    }
    return handle;
  };
}

}  // namespace

bool isConvertibleExtension(std::u16string_view extension) {
  return isWordExtension(extension) || extension == u"doc" || extension == u"odt" ||
         isHtmlExtension(extension);
}

namespace {

int checkDocument(const RunOptions& options, Host& host) {
  FileSystem& fileSystem = host.fileSystem;
  Console& console = host.console;

  bool convertible = isConvertibleExtension(lowerExtension(options.inputPath));
  std::u16string textPath = options.inputPath;
  std::optional<ScratchFile> textFile;
  if (convertible) {
    if (host.system.temporaryDirectory().empty()) {
      console.writeError(u"cannot find the temporary directory for the document's text\n");
      return 1;
    }
    textFile.emplace(host, u"spell_", u".txt");
    if (!textFile->made()) {
      console.writeError(textFile->failureMessage());
      return 1;
    }
    textPath = textFile->path();
    try {
      if (int status = extractText(options, host, textPath); status != 0) return status;
    } catch (const std::bad_alloc&) {
      return outOfMemory(host, u"extract the text of " + options.inputPath, 2);
    }
  } else if (!fileSystem.openForSharedReading(textPath)) {
    // An input that cannot be read has no text; the empty report would
    // call it free of misspellings.
    console.writeError(u"cannot open input: " + textPath + u"\n");
    return 1;
  }

  std::u16string dictionariesDirectory = options.editorPath;
  dictionariesDirectory += kPathSeparator;
  dictionariesDirectory += u"dictionaries";
  bool defaultLanguages = options.grammarLang.empty();
  std::u16string primaryLanguage = defaultLanguages ? u"en_US" : options.grammarLang;
  const std::u16string cyrillicLanguage = u"ru_RU";

  DictionarySlot primary;
  DictionarySlot cyrillic;
  if (!loadDictionary(primary, dictionariesDirectory, primaryLanguage, host.spellLibrary,
                      fileSystem, console)) {
    return 1;
  }
  if (defaultLanguages && !loadDictionary(cyrillic, dictionariesDirectory, cyrillicLanguage,
                                          host.spellLibrary, fileSystem, console)) {
    console.writeError(u"Warning: ru_RU dictionary not found, Cyrillic words will be skipped\n");
  }
  bool skipCyrillic = defaultLanguages && !cyrillic;

  RecordingDictionary primaryRecorder(*primary);
  std::unique_ptr<RecordingDictionary> cyrillicRecorder;
  if (cyrillic) cyrillicRecorder = std::make_unique<RecordingDictionary>(*cyrillic);
  loadIgnoreList(options.ignoreListPath, primaryRecorder, cyrillicRecorder.get(), fileSystem);

  SuggestionWorkers workers;
  workers.cores = host.system.coreCount();
  workers.makePrimary = handleMaker(host.spellLibrary, dictionariesDirectory, primaryLanguage,
                                    primaryRecorder.added);
  if (cyrillic) {
    workers.makeCyrillic = handleMaker(host.spellLibrary, dictionariesDirectory,
                                       cyrillicLanguage, cyrillicRecorder->added);
  }

  std::vector<SpellError> errors;
  {
    // The line is gone before anything else is written, also when the
    // check runs out of memory.
    CheckProgress progress;
    ProgressLine progressLine(console, progress);
    errors = checkWords(readTextLines(textPath, fileSystem), *primary, cyrillic.get(),
                        skipCyrillic, workers, &progress);
  }
  if (textFile) textFile->remove();
  printSpellReport(errors, console);

  releaseDictionary(cyrillic);
  releaseDictionary(primary);
  return 0;
}

}  // namespace

int runSpellCheckMode(const RunOptions& options, Host& host) {
  try {
    return checkDocument(options, host);
  } catch (const std::bad_alloc&) {
    // A text of more lines and words than memory holds (a small document
    // can hold millions of empty paragraphs) fails the check instead of
    // ending the process; the temporary text and the handles go with
    // their owners, and the report is made whole before any of it is
    // written.
    return outOfMemory(host, u"check " + options.inputPath, 1);
  }
}

}  // namespace loomrun
