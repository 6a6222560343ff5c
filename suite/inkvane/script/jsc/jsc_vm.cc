#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "api_table.h"
#include "jsc_engine.h"
#include "jsc_leak_check.h"
#include <jsc/jsc.h>
#include "realm.h"
#include "utf8.h"

extern char** environ;

namespace inkvane {
namespace {

thread_local RealmState* currentRealm = nullptr;

// The handle values of every script object, in slabs of slots: a handle is
// made and finalized without a call to the allocator (the bridge makes tens
// of thousands, and the VM's end finalizes every one left), and the slabs
// go with the last VM. Finalizers may run on any thread, hence the lock;
// it is held for a few instructions only. A free slot is poisoned for the
// address sanitizer, so that a value used after its object went is still
// caught as the allocator's checks would catch it.
class HandleBoxPool {
 public:
  HandleBoxPool() = default;
  // A VM still alive as the process ends keeps the values its objects hold.
  ~HandleBoxPool() {
    if (live_ == 0) return;
    for (std::unique_ptr<Slot[]>& slab : slabs_) static_cast<void>(slab.release());
  }
  HandleBoxPool(const HandleBoxPool&) = delete;
  HandleBoxPool& operator=(const HandleBoxPool&) = delete;

  HandleBox* make(HandleValue&& value) {
    Slot* slot;
    {
      Lock lock(busy_);
      if (free_ == nullptr) addSlab();
      slot = free_;
      ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
      free_ = slot->next;
      ++live_;
    }
    return new (slot->bytes) HandleBox{PrivateTag::Handle, std::move(value)};
  }
  void finish(HandleBox* box) {
    box->~HandleBox();
    Slot* slot = reinterpret_cast<Slot*>(box);
    Lock lock(busy_);
    slot->next = free_;
    ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
    free_ = slot;
    --live_;
  }
  std::size_t live() {
    Lock lock(busy_);
    return live_;
  }
  // Once no value is left: the slabs are freed, and the next handle starts
  // a new one.
  void releaseWhenEmpty() {
    Lock lock(busy_);
    if (live_ != 0) return;
    for (std::unique_ptr<Slot[]>& slab : slabs_) {
      ASAN_UNPOISON_MEMORY_REGION(slab.get(), sizeof(Slot) * kSlotsPerSlab);
    }
    slabs_.clear();
    free_ = nullptr;
  }

 private:
  union Slot {
    Slot* next;
    alignas(HandleBox) unsigned char bytes[sizeof(HandleBox)];
  };
  static constexpr std::size_t kSlotsPerSlab = 1024;
  class Lock {
   public:
    explicit Lock(std::atomic_flag& flag) : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Lock() { flag_.clear(std::memory_order_release); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    std::atomic_flag& flag_;
  };
  void addSlab() {
    slabs_.reserve(slabs_.size() + 1);
    std::unique_ptr<Slot[]> slab(new Slot[kSlotsPerSlab]);
    for (std::size_t i = 0; i < kSlotsPerSlab; ++i) {
      slab[i].next = i + 1 < kSlotsPerSlab ? &slab[i + 1] : nullptr;
    }
    ASAN_POISON_MEMORY_REGION(slab.get(), sizeof(Slot) * kSlotsPerSlab);
    free_ = &slab[0];
    slabs_.push_back(std::move(slab));
  }

  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::vector<std::unique_ptr<Slot[]>> slabs_;
  Slot* free_ = nullptr;
  std::size_t live_ = 0;
};

HandleBoxPool handleBoxes;

// Runs may be made reproducible only if the engine's own switches, read
// from the environment when it starts, are left out.
void clearEngineSwitches() {
  std::vector<std::string> names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "JSC_", 4) != 0) continue;
    const char* equals = std::strchr(*entry, '=');
    names.emplace_back(*entry, equals != nullptr ? equals - *entry : std::strlen(*entry));
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

// May run on any thread: it touches nothing but the value it frees and the
// pool that holds it.
void finalizeHandle(JSObjectRef object) {
  auto* box = static_cast<HandleBox*>(JSObjectGetPrivate(object));
  if (box != nullptr) handleBoxes.finish(box);
}

// Handle classes keep the prototype the engine makes for each of them in a
// realm (the methods are put on it), so a new handle needs no prototype
// change; functions have none of their own.
JSClassRef makeClass(const char* name, JSObjectFinalizeCallback finalize,
                     JSObjectCallAsFunctionCallback call) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  if (call != nullptr) definition.attributes = kJSClassAttributeNoAutomaticPrototype;
  definition.className = name;
  definition.finalize = finalize;
  definition.callAsFunction = call;
  return JSClassCreate(&definition);
}

// Measured: the engine cannot start with 5.5 GiB, nor in a process that has
// less than about 5.3 GiB of its ceiling left (one that holds a large
// document text already).
constexpr rlim_t kAddressSpaceNeeded = rlim_t(6) << 30;
constexpr rlim_t kFreeAddressSpaceNeeded = rlim_t(11) << 29;

// The address space the process holds now; 0 when it cannot be read.
rlim_t addressSpaceInUse() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

std::mutex vmMutex;
std::weak_ptr<ScriptVm> sharedVm;

}  // namespace

RealmState* activeRealm() { return currentRealm; }

std::size_t liveHandleValueCount() { return handleBoxes.live(); }

ActiveRealmScope::ActiveRealmScope(RealmState* realm) : previous_(currentRealm) {
  currentRealm = realm;
  if (realm->depth++ == 0) realm->started = std::chrono::steady_clock::now();
}

ActiveRealmScope::~ActiveRealmScope() {
  --currentRealm->depth;
  currentRealm = previous_;
}

std::shared_ptr<ScriptVm> ScriptVm::shared(std::string& error) {
  std::lock_guard<std::mutex> lock(vmMutex);
  std::shared_ptr<ScriptVm> vm = sharedVm.lock();
  if (vm == nullptr) {
    // The engine reserves address space it mostly never touches when it
    // starts, and aborts the process when it cannot: refuse in words first.
    struct rlimit space;
    if (getrlimit(RLIMIT_AS, &space) != 0) space.rlim_cur = RLIM_INFINITY;
    if (space.rlim_cur != RLIM_INFINITY && space.rlim_cur < kAddressSpaceNeeded) {
      error = "cannot start the script engine: it needs " +
              std::to_string(kAddressSpaceNeeded >> 20) +
              " MiB of address space and the process may have " +
              std::to_string(space.rlim_cur >> 20) + " MiB";
      return nullptr;
    }
    if (space.rlim_cur != RLIM_INFINITY) {
      rlim_t inUse = addressSpaceInUse();
      if (inUse < space.rlim_cur && space.rlim_cur - inUse < kFreeAddressSpaceNeeded) {
        error = "cannot start the script engine: it needs " +
                std::to_string(kFreeAddressSpaceNeeded >> 20) +
                " MiB of free address space and the process has " +
                std::to_string((space.rlim_cur - inUse) >> 20) + " MiB left of its " +
                std::to_string(space.rlim_cur >> 20) + " MiB";
        return nullptr;
      }
    }
    vm.reset(new ScriptVm());
    sharedVm = vm;
  }
  return vm;
}

bool ScriptVm::roomToRun(std::size_t sourceBytes, std::string& error) {
  // Measured: a source of one large JSON literal takes about five times its
  // size while it is compiled and run; six leaves a margin.
  constexpr rlim_t kRunFactor = 6;
  struct rlimit space;
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return true;
  rlim_t inUse = addressSpaceInUse();
  rlim_t left = inUse < space.rlim_cur ? space.rlim_cur - inUse : 0;
  if (inUse == 0 || rlim_t(sourceBytes) <= left / kRunFactor) return true;
  error = "not enough memory to run a script of " + std::to_string(sourceBytes >> 20) +
          " MiB: it needs about " + std::to_string((rlim_t(sourceBytes) * kRunFactor) >> 20) +
          " MiB and the process has " + std::to_string(left >> 20) + " MiB of address space left";
  return false;
}

ScriptVm::ScriptVm() {
  std::vector<std::string> warnings;
  limits_ = scriptLimitsFromEnvironment(warnings);
  for (const std::string& warning : warnings) {
    std::string line = "inkvane: " + warning + "\n";
    std::fputs(line.c_str(), stderr);
  }
  clearEngineSwitches();
  // A context group collects after every MiB allocated by default; a
  // document's scripts allocate far more, and collecting every 16 MiB saves
  // most collections for no more peak memory. The engine's options can be
  // set only before it first starts in the process, they are sealed then:
  // a second copy of this library in the process finds the value set.
  constexpr unsigned kCollectionStep = 16u << 20;
  unsigned step = 0;
  if (!jsc_options_get_uint("smallHeapSize", &step) || step != kCollectionStep) {
    jsc_options_set_uint("smallHeapSize", kCollectionStep);
  }
  group_ = JSContextGroupCreate();
  const ApiDescription& api = scriptApi();
  for (int type = 0; type < kApiTypeCount; ++type) {
    const char* name = static_cast<std::size_t>(type) < api.classes.size()
                           ? api.classes[type].name : "ApiObject";
    handleClasses_[type] = makeClass(name, finalizeHandle, nullptr);
  }
  methodClass_ = makeClass("Function", nullptr, callBoundMethod);
  length_ = JSStringCreateWithUTF8CString("length");
  name_ = JSStringCreateWithUTF8CString("name");
  if (limits_.timeSeconds > 0 || limits_.memoryMebibytes > 0) {
    // One short interval serves both bounds: the callback compares the
    // elapsed time and the resident memory each time it is asked.
    checkInterval_ = 0.05;
    if (limits_.timeSeconds > 0 && limits_.timeSeconds < checkInterval_) {
      checkInterval_ = limits_.timeSeconds;
    }
    JSContextGroupSetExecutionTimeLimit(group_, checkInterval_, &ScriptVm::shouldTerminate, this);
  }
}

ScriptVm::~ScriptVm() {
  JSStringRelease(length_);
  JSStringRelease(name_);
  // The group goes before the classes its objects were made from.
  JSContextGroupRelease(group_);
  for (JSClassRef handleClass : handleClasses_) JSClassRelease(handleClass);
  JSClassRelease(methodClass_);
  handleBoxes.releaseWhenEmpty();
}

bool ScriptVm::shouldTerminate(JSContextRef, void* data) noexcept {
  LeakCheckScope ours(true);
  auto* vm = static_cast<ScriptVm*>(data);
  RealmState* realm = currentRealm;
  if (realm == nullptr || realm->stopped()) return realm != nullptr;
  const ScriptLimits& limits = vm->limits_;
  // The callback is asked once per limit: it asks to be asked again.
  JSContextGroupSetExecutionTimeLimit(vm->group_, vm->checkInterval_, &ScriptVm::shouldTerminate,
                                      vm);
  if (limits.timeSeconds > 0) {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - realm->started;
    if (elapsed.count() >= limits.timeSeconds) {
      realm->stopCause = RealmState::StopCause::Time;
      return true;
    }
  }
  if (limits.memoryMebibytes > 0 &&
      residentMemoryBytes() > limits.memoryMebibytes * std::uint64_t(1024 * 1024)) {
    realm->stopCause = RealmState::StopCause::Memory;
    return true;
  }
  return false;
}

RealmState::~RealmState() {
  if (context == nullptr) return;
  for (JSObjectRef prototype : prototypes) {
    if (prototype != nullptr) JSValueUnprotect(context, prototype);
  }
  for (JSObjectRef constructor : errorConstructors) {
    if (constructor != nullptr) JSValueUnprotect(context, constructor);
  }
  if (stringFunction != nullptr) JSValueUnprotect(context, stringFunction);
  JSGlobalContextRelease(context);
}

std::string RealmState::stopMessage() const {
  const ScriptLimits& limits = vm->limits();
  return "script stopped: " + (stopCause == StopCause::Memory
                                    ? memoryLimitMessage(limits.memoryMebibytes)
                                    : timeLimitMessage(limits.timeSeconds));
}

JSValueRef RealmState::makeError(JSContextRef callContext, ErrorKind kind,
                                 const std::string& message) {
  JSStringRef text = makeScriptString(message);
  JSValueRef argument = JSValueMakeString(callContext, text);
  JSStringRelease(text);
  JSObjectRef constructor = errorConstructors[static_cast<int>(kind)];
  JSValueRef failure = nullptr;
  JSObjectRef error = constructor != nullptr
                          ? JSObjectCallAsConstructor(callContext, constructor, 1, &argument, &failure)
                          : nullptr;
  if (error == nullptr) error = JSObjectMakeError(callContext, 1, &argument, nullptr);
  return error;
}

JSObjectRef RealmState::makeHandle(JSContextRef callContext, HandleValue&& value) {
  int type = static_cast<int>(value.index());
  HandleBox* box = handleBoxes.make(std::move(value));
  JSObjectRef object = JSObjectMake(callContext, vm->handleClass(type), box);
  if (object == nullptr) {
    handleBoxes.finish(box);
    throw std::bad_alloc();
  }
  return object;
}

namespace {

// Whether `text` is well-formed UTF-8 without a NUL, the text the engine's
// own conversion takes as it is; with `copy` (room for the text and its
// NUL) the same pass copies the bytes there, terminated. ASCII goes eight
// bytes at a time, and the word steps go on after each longer sequence.
bool plainUtf8(std::string_view text, char* copy) {
  constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < text.size()) {
    for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      // A byte with its high bit set, or a zero byte, ends the step.
      if (((word | ((word - kLowBits) & ~word)) & kHighBits) != 0) break;
      if (copy != nullptr) std::memcpy(copy + i, &word, sizeof word);
    }
    if (i == text.size()) break;
    const std::size_t start = i;
    bool wellFormed = true;
    if (text[i] == '\0' || (decodeUtf8(text, i, wellFormed), !wellFormed)) return false;
    if (copy != nullptr) std::memcpy(copy + start, text.data() + start, i - start);
  }
  if (copy != nullptr) copy[text.size()] = '\0';
  return true;
}

JSStringRef makeWideScriptString(std::string_view utf8) {
  std::u16string text = utf16FromUtf8(utf8);
  return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()), text.size());
}

}  // namespace

// The engine converts text on its way in whatever it is given, so plain
// text goes to it as UTF-8, ASCII staying one byte a character inside;
// the rest is made UTF-16 here, every ill-formed sequence a U+FFFD.
JSStringRef makeScriptString(const std::string& utf8) {
  if (plainUtf8(utf8, nullptr)) return JSStringCreateWithUTF8CString(utf8.c_str());
  return makeWideScriptString(utf8);
}

JSStringRef makeScriptString(std::string_view utf8) {
  // A view ends where its NUL may not be: the one copy made is the
  // terminated text, written by the pass that checks it.
  std::unique_ptr<char[]> terminated(new char[utf8.size() + 1]);
  if (plainUtf8(utf8, terminated.get())) return JSStringCreateWithUTF8CString(terminated.get());
  terminated.reset();
  return makeWideScriptString(utf8);
}

std::string utf8FromScriptString(JSStringRef string) {
  // The engine's own conversion reads one-byte strings without widening
  // them first; it is taken when it gave every character back as
  // well-formed UTF-8 (a lone surrogate it cannot convert fails the test).
  std::size_t length = JSStringGetLength(string);
  constexpr std::size_t kShortString = 1024;
  if (length <= kShortString) {
    char buffer[kShortString * 3 + 1];
    std::size_t written = JSStringGetUTF8CString(string, buffer, sizeof buffer);
    if (written > 0) {
      std::string_view text(buffer, written - 1);
      // ASCII, the usual text, is well-formed and a unit a byte: one pass
      // over it tells.
      const bool ascii = asciiPrefixLength(text) == text.size();
      if (ascii ? text.size() == length : utf16Length(text) == length && isWellFormedUtf8(text)) {
        return std::string(text);
      }
    }
  }
  const JSChar* characters = JSStringGetCharactersPtr(string);
  return utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(characters), length));
}

bool valueToUtf8(JSContextRef context, JSValueRef value, std::string& text, JSValueRef* exception) {
  ScriptString string(JSValueToStringCopy(context, value, exception));
  if (string.get() == nullptr) return false;
  text = utf8FromScriptString(string.get());
  return true;
}

}  // namespace inkvane
