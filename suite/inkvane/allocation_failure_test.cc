// Allocation failures inside the engine library, bound at run time as the
// tool binds it. This executable replaces the global operator new and
// delete: once armed, the allocation the library asks for at or after a
// chosen count fails once (std::bad_alloc, or null from the nothrow forms).
// Each run is swept over those counts, and after each the call that met the
// failure must have failed with one "out of memory" line, the process must
// be alive, no output or temporary file may be left where a save failed, and
// the engine must still run a fresh script.
//
// Only allocations asked for by the library's own code fail (the innermost
// caller outside the C++ runtime is in libinkvane.so): the script engine
// allocates through operator new too, and it is not built to survive a
// throwing one. Only the arming thread counts; the engine's collector
// threads never fail. Its own allocator is not ours to test.
#include "inkvane.h"

#include <link.h>
#include <unwind.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library_test.h"
#include "utf8.h"
#include "work_directory_test.h"

namespace {

// The code segments of one loaded object.
struct CodeRanges {
  static constexpr int kMost = 8;
  std::uintptr_t start[kMost] = {};
  std::uintptr_t end[kMost] = {};
  int count = 0;
  bool contains(std::uintptr_t address) const {
    for (int i = 0; i < count; ++i) {
      if (address >= start[i] && address < end[i]) return true;
    }
    return false;
  }
};

// The library's code, and the code an allocation is traced through to find
// who asked for it: this executable and the C++ runtime.
CodeRanges libraryCode;
CodeRanges tracedThrough[2];

struct Injector {
  bool armed = false;
  bool tracing = false;     // inside the trace: allocations pass
  bool injected = false;    // the one failure of this run happened
  std::uint64_t seen = 0;   // allocations while armed
  std::uint64_t failFrom = 0;
  std::uint64_t failedAt = 0;
  int step = -1;            // the call running, set by the sweep
  int failedStep = -1;
};
constinit thread_local Injector injector;

_Unwind_Reason_Code visitFrame(_Unwind_Context* context, void* data) {
  auto* fromLibrary = static_cast<int*>(data);
  std::uintptr_t address = _Unwind_GetIP(context);
  if (address == 0) return _URC_END_OF_STACK;
  --address;  // inside the call, not after it
  for (const CodeRanges& ranges : tracedThrough) {
    if (ranges.contains(address)) return _URC_NO_REASON;
  }
  *fromLibrary = libraryCode.contains(address) ? 1 : 0;
  return _URC_END_OF_STACK;
}

bool askedByLibrary() {
  int fromLibrary = 0;
  _Unwind_Backtrace(&visitFrame, &fromLibrary);
  return fromLibrary == 1;
}

// Null when the injected failure is due here (or malloc has nothing).
void* allocate(std::size_t size, std::size_t alignment) noexcept {
  Injector& state = injector;
  if (state.armed && !state.tracing) {
    ++state.seen;
    if (!state.injected && state.seen >= state.failFrom) {
      state.tracing = true;
      bool fail = askedByLibrary();
      state.tracing = false;
      if (fail) {
        state.injected = true;
        state.failedAt = state.seen;
        state.failedStep = state.step;
        return nullptr;
      }
    }
  }
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* memory = nullptr;
  if (posix_memalign(&memory, alignment, size) != 0) return nullptr;
  return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  void* memory = allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

// Out of line, so that the compiler, seeing operator new and free side by
// side, takes no deletion here for a mismatched one.
[[gnu::noinline]] void release(void* memory) noexcept { std::free(memory); }

int noteSegments(dl_phdr_info* info, std::size_t, void*) {
  const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  CodeRanges* ranges = nullptr;
  if (*name == '\0') {
    if (tracedThrough[0].count == 0) ranges = &tracedThrough[0];  // the executable comes first
  } else if (std::strstr(name, "libstdc++.so") != nullptr) {
    ranges = &tracedThrough[1];
  } else if (std::strstr(name, "libinkvane.so") != nullptr) {
    ranges = &libraryCode;
  }
  if (ranges == nullptr) return 0;
  for (int i = 0; i < info->dlpi_phnum && ranges->count < CodeRanges::kMost; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
    ranges->start[ranges->count] = info->dlpi_addr + header.p_vaddr;
    ranges->end[ranges->count] = info->dlpi_addr + header.p_vaddr + header.p_memsz;
    ++ranges->count;
  }
  return 0;
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  release(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  release(memory);
}

namespace inkvane {
namespace {

// One step of a run: its name, the call (false when it failed), and the
// outputs it writes (names in the run's output folder). A call that has no
// way to fail (Destroy, Dispose) must only survive the failure.
struct Step {
  const char* name;
  std::function<bool()> call;
  std::vector<std::string> outputs;
  bool canFail = true;
};

// What a terminate names: the run it ended.
std::string currentRun;

class AllocationFailureTest : public LibraryTest {
 protected:
  static void SetUpTestSuite() {
    std::set_terminate([] {
      // Standard error may be captured: the line goes to standard output.
      std::printf("terminate during %s\n", currentRun.c_str());
      std::fflush(stdout);
      std::abort();
    });
  }

  void SetUp() override {
    LibraryTest::SetUp();
    if (HasFatalFailure()) return;
    dl_iterate_phdr(&noteSegments, nullptr);
    ASSERT_GT(libraryCode.count, 0);
    ASSERT_GT(tracedThrough[0].count, 0);
    ASSERT_GT(tracedThrough[1].count, 0);
    initialize_ = bind<void (*)(const char16_t*)>("Inkvane_Initialize");
    dispose_ = bind<void (*)()>("Inkvane_Dispose");
    create_ = bind<InkvanePageloom* (*)()>("Inkvane_Create");
    destroy_ = bind<void (*)(InkvanePageloom*)>("Inkvane_Destroy");
    createFile_ = bind<int (*)(InkvanePageloom*, const char16_t*)>("Inkvane_CreateFile");
    runText_ = bind<int (*)(InkvanePageloom*, const char*)>("Inkvane_RunTextA");
    run_ = bind<int (*)(InkvanePageloom*, const char16_t*)>("Inkvane_Run");
    openFile_ = bind<int (*)(InkvanePageloom*, const char16_t*, const char16_t*)>("Inkvane_OpenFile");
    saveFile_ = bind<int (*)(InkvanePageloom*, const char16_t*, const char16_t*, const char16_t*)>(
        "Inkvane_SaveFile");
    saveFileType_ = bind<int (*)(InkvanePageloom*, int, const char16_t*, const char16_t*)>(
        "Inkvane_SaveFileType");
    output_ = work_.root() / "out";
    fs::create_directories(output_);
  }
  std::u16string outputPath(const std::string& name) const {
    return utf16FromUtf8((output_ / name).string());
  }

  // Runs `body` with the failure armed from allocation `failFrom` on and
  // standard error captured; returns what it wrote there.
  static std::string runArmed(std::uint64_t failFrom, const std::function<void()>& body) {
    StderrCapture capture;
    injector = Injector{};
    injector.failFrom = failFrom;
    injector.armed = true;
    body();
    injector.armed = false;
    return capture.text();
  }

  // Runs the steps with the failure armed from allocation `failFrom` on,
  // stopping at the first step that fails, and checks what it left.
  // Returns the allocation that failed, 0 when none did (the sweep is over).
  std::uint64_t runOnce(const std::string& what, const std::vector<Step>& steps,
                        std::uint64_t failFrom) {
    for (const auto& entry : fs::directory_iterator(output_)) fs::remove_all(entry.path());
    currentRun = what + " failing allocation " + std::to_string(failFrom);
    int failedCall = -1;
    const std::string errors = runArmed(failFrom, [&] {
      for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
        injector.step = i;
        if (!steps[i].call()) {
          failedCall = i;
          break;
        }
      }
    });
    const Injector run = injector;
    SCOPED_TRACE(what + ": allocation " + std::to_string(run.failedAt) + " failed in " +
                 (run.injected ? steps[run.failedStep].name : "no step"));
    if (!run.injected) {
      EXPECT_EQ(failedCall, -1) << "a call failed with no allocation failure: " << errors;
      EXPECT_EQ(errors, "");
      return 0;
    }
    if (!steps[run.failedStep].canFail) {
      EXPECT_EQ(failedCall, -1) << errors;
      return run.failedAt;
    }
    // The call that met the failure failed and said so.
    EXPECT_EQ(failedCall, run.failedStep) << errors;
    if (failedCall != run.failedStep) return run.failedAt;
    expectEngineLines(errors, "out of memory");
    // What a failed save was to write is not there, nor any temporary file.
    std::vector<std::string> expected;
    for (int i = 0; i < failedCall; ++i) {
      expected.insert(expected.end(), steps[i].outputs.begin(), steps[i].outputs.end());
    }
    for (const auto& entry : fs::directory_iterator(output_)) {
      std::string name = entry.path().filename().string();
      bool fromSucceededStep = std::find(expected.begin(), expected.end(), name) != expected.end();
      EXPECT_TRUE(fromSucceededStep) << name << " left by the failed " << steps[failedCall].name;
      // A document that is there is whole: its zip archive ends in the
      // end-of-central-directory record.
      if (entry.path().extension() == ".docx") {
        std::string bytes = readText(entry.path());
        EXPECT_TRUE(bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0)
            << name << " is cut short";
      }
    }
    return run.failedAt;
  }

  // Every line of `errors` is one of the engine's, the first naming `cause`.
  static void expectEngineLines(const std::string& errors, const std::string& cause) {
    std::string firstLine = errors.substr(0, errors.find('\n'));
    EXPECT_NE(firstLine.find(cause), std::string::npos) << errors;
    EXPECT_TRUE(!errors.empty() && errors.back() == '\n') << errors;
    std::size_t start = 0;
    while (start < errors.size()) {
      EXPECT_EQ(errors.compare(start, 9, "inkvane: "), 0) << errors;
      std::size_t end = errors.find('\n', start);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  // Sweeps the steps over every allocation the library asks for, one failing
  // in each run, `afterEach` after each; returns how many runs met a failure.
  int sweep(const std::string& what, const std::vector<Step>& steps,
            const std::function<void()>& afterEach) {
    int runs = 0;
    for (std::uint64_t failFrom = 1;;) {
      std::uint64_t failedAt = runOnce(what, steps, failFrom);
      afterEach();
      if (failedAt == 0 || ::testing::Test::HasFailure()) break;
      ++runs;
      failFrom = failedAt + 1;
    }
    currentRun.clear();
    return runs;
  }

  // A fresh document, a script on it and a save, none armed.
  void expectWorkingEngine(InkvanePageloom* pageloom) {
    ASSERT_EQ(createFile_(pageloom, u"docx"), 1);
    ASSERT_EQ(runText_(pageloom,
                       "Api.GetDocument().RemoveAllElements();"
                       "var after = Api.CreateParagraph(); after.AddText('after');"
                       "Api.GetDocument().Push(after);"
                       "if (Api.GetDocument().GetElementsCount() !== 1) throw new Error('count');"),
              1);
    std::u16string path = outputPath("after.docx");
    ASSERT_EQ(saveFile_(pageloom, u"docx", path.c_str(), nullptr), INKVANE_OK);
    fs::remove(output_ / "after.docx");
  }

  WorkDirectory work_;
  fs::path output_;
  void (*initialize_)(const char16_t*) = nullptr;
  void (*dispose_)() = nullptr;
  InkvanePageloom* (*create_)() = nullptr;
  void (*destroy_)(InkvanePageloom*) = nullptr;
  int (*createFile_)(InkvanePageloom*, const char16_t*) = nullptr;
  int (*runText_)(InkvanePageloom*, const char*) = nullptr;
  int (*run_)(InkvanePageloom*, const char16_t*) = nullptr;
  int (*openFile_)(InkvanePageloom*, const char16_t*, const char16_t*) = nullptr;
  int (*saveFile_)(InkvanePageloom*, const char16_t*, const char16_t*, const char16_t*) = nullptr;
  int (*saveFileType_)(InkvanePageloom*, int, const char16_t*, const char16_t*) = nullptr;
};

// Paragraphs with runs, a table with text in its cells, and a save from
// the script itself; any failure the script does not expect is thrown.
constexpr const char* kBuildScript = R"(
(function () {
  const document = Api.GetDocument();
  document.RemoveAllElements();
  const heading = Api.CreateParagraph();
  heading.SetStyle("Heading 1");
  heading.AddText("Quarterly sales");
  document.Push(heading);
  const summary = Api.CreateParagraph();
  summary.SetJc("both");
  const run = Api.CreateRun();
  run.AddText("North led");
  run.SetBold(true);
  run.SetColor(192, 0, 0);
  summary.AddElement(run);
  summary.AddText(" the quarter.");
  document.Push(summary);
  const table = Api.CreateTable(2, 2);
  table.SetStyle("Table Grid");
  [["Region", "Units"], ["North", "1250"]].forEach((cells, rowIndex) => {
    cells.forEach((text, cellIndex) => {
      const content = table.GetRow(rowIndex).GetCell(cellIndex).GetContent();
      content.RemoveAllElements();
      const paragraph = Api.CreateParagraph();
      paragraph.AddText(text);
      content.Push(paragraph);
    });
  });
  document.Push(table);
  if (document.GetElementsCount() !== 3) throw new Error("elements lost");
  if (builder.SaveFile("docx", OUTPUT) !== 0) throw new Error("the script's save failed");
})();
)";

// Reads the opened document and adds to it; run from a file.
constexpr const char* kEditScript = R"(
(function () {
  const document = Api.GetDocument();
  if (document.GetElement(0).GetText() !== "kept") throw new Error("text changed");
  const added = Api.CreateParagraph();
  added.AddText("added");
  document.Push(added);
})();
)";

TEST_F(AllocationFailureTest, DocumentWorkFailsOneCallAndLeavesTheEngineWorking) {
  initialize_(utf16FromUtf8(work_.root().string()).c_str());
  InkvanePageloom* pageloom = create_();
  ASSERT_EQ(createFile_(pageloom, u"docx"), 1);
  ASSERT_EQ(runText_(pageloom, "Api.GetDocument().RemoveAllElements();"
                               "var kept = Api.CreateParagraph(); kept.AddText('kept');"
                               "Api.GetDocument().Push(kept);"),
            1);
  const std::u16string input = utf16FromUtf8(work_.path("input.docx"));
  ASSERT_EQ(saveFile_(pageloom, u"docx", input.c_str(), nullptr), INKVANE_OK);

  std::string build = kBuildScript;
  build.replace(build.find("OUTPUT"), 6, "'" + (output_ / "from-script.docx").string() + "'");
  writeText(work_.root() / "edit.js", kEditScript);
  const std::u16string editScript = utf16FromUtf8(work_.path("edit.js"));
  const std::u16string saved = outputPath("saved.docx");
  const std::u16string text = outputPath("saved.txt");
  const std::u16string edited = outputPath("edited.docx");
  const std::vector<Step> steps = {
      {"CreateFile", [&] { return createFile_(pageloom, u"docx") == 1; }, {}},
      {"RunTextA (build)", [&] { return runText_(pageloom, build.c_str()) == 1; },
       {"from-script.docx"}},
      {"SaveFile", [&] { return saveFile_(pageloom, u"docx", saved.c_str(), nullptr) == INKVANE_OK; },
       {"saved.docx"}},
      {"SaveFileType", [&] {
         return saveFileType_(pageloom, INKVANE_SAVE_TYPE_TEXT, text.c_str(), nullptr) == INKVANE_OK;
       }, {"saved.txt"}},
      {"OpenFile", [&] { return openFile_(pageloom, input.c_str(), u"") == INKVANE_OK; }, {}},
      {"Run (edit)", [&] { return run_(pageloom, editScript.c_str()) == 1; }, {}},
      {"SaveFile (opened)",
       [&] { return saveFile_(pageloom, u"docx", edited.c_str(), nullptr) == INKVANE_OK; },
       {"edited.docx"}},
  };
  int runs = sweep("document work", steps, [&] { expectWorkingEngine(pageloom); });
  EXPECT_GT(runs, 0);
  std::printf("document work: %d runs with a failed allocation\n", runs);
  destroy_(pageloom);
  dispose_();
}

TEST_F(AllocationFailureTest, StartFailsInWordsAndALaterStartWorks) {
  const std::u16string root = utf16FromUtf8(work_.root().string());
  InkvanePageloom* pageloom = nullptr;
  const std::vector<Step> steps = {
      {"Initialize and Create", [&] {
         initialize_(root.c_str());
         pageloom = create_();
         // A start that failed leaves an engine that refuses documents.
         return createFile_(pageloom, u"docx") == 1;
       }, {}},
      {"Destroy and Dispose", [&] {
         destroy_(pageloom);
         pageloom = nullptr;
         dispose_();
         return true;
       }, {}, false},
  };
  int runs = sweep("start", steps, [&] {
    destroy_(pageloom);
    pageloom = nullptr;
    dispose_();
    initialize_(root.c_str());
    InkvanePageloom* fresh = create_();
    expectWorkingEngine(fresh);
    destroy_(fresh);
    dispose_();
  });
  EXPECT_GT(runs, 0);
  std::printf("start: %d runs with a failed allocation\n", runs);
}

// A script stopped by the time limit: the stop is made in a callback from
// inside the script engine, where nothing may throw. Whatever allocation
// fails, the run fails in words and a new object works.
TEST_F(AllocationFailureTest, AStoppedScriptFailsInWordsWhateverAllocationFails) {
  // The limit is read when the process's script engine starts, which the
  // earlier tests' Dispose let go.
  ASSERT_EQ(setenv("INKVANE_SCRIPT_TIME_LIMIT", "0.05", 1), 0);
  initialize_(utf16FromUtf8(work_.root().string()).c_str());
  int runs = 0;
  for (std::uint64_t failFrom = 1; !::testing::Test::HasFailure(); ++runs) {
    currentRun = "a stopped script failing allocation " + std::to_string(failFrom);
    InkvanePageloom* pageloom = create_();
    ASSERT_EQ(createFile_(pageloom, u"docx"), 1);
    int result = 1;
    const std::string errors =
        runArmed(failFrom, [&] { result = runText_(pageloom, "for (;;) {}"); });
    const Injector run = injector;
    SCOPED_TRACE(currentRun);
    EXPECT_EQ(result, 0);
    expectEngineLines(errors, run.injected ? "out of memory" : "time limit of 0.05 s reached");
    destroy_(pageloom);
    InkvanePageloom* fresh = create_();
    expectWorkingEngine(fresh);
    destroy_(fresh);
    if (!run.injected) break;
    failFrom = run.failedAt + 1;
  }
  currentRun.clear();
  dispose_();
  unsetenv("INKVANE_SCRIPT_TIME_LIMIT");
  EXPECT_GT(runs, 0);
  std::printf("a stopped script: %d runs with a failed allocation\n", runs);
}

}  // namespace
}  // namespace inkvane
