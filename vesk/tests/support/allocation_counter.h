#pragma once
// The real-time checker: what the "audio thread" of a test calls that it must not.
//
// Inside an `AudioThreadScope` it counts, per kind:
//  - allocations: operator new (every form), malloc, calloc, realloc (a realloc counts as an
//    allocation and, when it was given memory, a free), aligned_alloc, posix_memalign;
//  - frees: operator delete (every form), free;
//  - locks: pthread_mutex_lock (std::mutex, std::lock_guard, ...);
//  - blocking calls: write, nanosleep, usleep, clock_nanosleep (sleeps, and direct writes
//    to a file descriptor; the C library's stdio writes without going through `write`, so
//    a log line shows as the allocation of its text and the lock of the log instead);
// leaving out, when a test asks (`ExcludeCallsFromLibrary`), what one loaded library calls;
// and keeps the return addresses of the first offender of each kind, which `realtime_report`
// turns into function names after the fact, from the symbol tables of the program and its
// libraries (hidden and file-local functions included).
//
// How the calls are seen: the functions are defined in the test program itself, so ELF
// symbol interposition routes every call to them there, including calls made inside the
// core's shared library; each forwards to the next definition, found with
// dlsym(RTLD_NEXT, ...), so a sanitizer's interceptors stay in the chain. Under
// AddressSanitizer and ThreadSanitizer the sanitizer owns malloc and operator new: the
// allocations and frees are then counted through the sanitizer's allocation hooks instead.
//
// Include it from exactly one source file of a test program (each test program here is one
// file): the definitions it makes must exist once.

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_TEST_SANITIZER_OWNS_MALLOC 1
#else
#define VESK_TEST_SANITIZER_OWNS_MALLOC 0
#endif

namespace vesk_test {

struct AllocationCounts {
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
  std::uint64_t locks = 0;
  std::uint64_t blocking_calls = 0;
};

namespace allocation_counter_detail {

enum Kind { kAllocation, kFree, kLock, kBlocking, kKindCount };
inline constexpr const char* kKindNames[kKindCount] = {"allocation", "free", "mutex lock", "blocking call"};
inline constexpr int kMaxFrames = 48;

struct FirstOffender {
  std::atomic<bool> taken{false};
  std::atomic<bool> ready{false};
  const char* function = nullptr;  // what was called (a literal)
  void* frames[kMaxFrames] = {};
  int frame_count = 0;
};

inline thread_local bool in_audio_scope = false;
// Set while the checker itself runs on this thread (recording a backtrace, say), so that
// whatever it calls is not counted again.
inline thread_local bool inside_checker = false;
inline std::atomic<std::uint64_t> counts[kKindCount] = {};
inline FirstOffender first[kKindCount];

// The address span of a library whose own calls are left out (ExcludeCallsFromLibrary);
// empty when none is.
inline std::atomic<std::uintptr_t> excluded_begin{0};
inline std::atomic<std::uintptr_t> excluded_end{0};

inline bool called_from_excluded_library() noexcept {
  const std::uintptr_t begin = excluded_begin.load(std::memory_order_acquire);
  const std::uintptr_t end = excluded_end.load(std::memory_order_acquire);
  if (begin >= end) return false;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  for (int i = 0; i < count; ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (address >= begin && address < end) return true;
  }
  return false;
}

inline void record(Kind kind, const char* function) noexcept {
  if (!in_audio_scope || inside_checker) return;
  inside_checker = true;
  if (called_from_excluded_library()) {
    inside_checker = false;
    return;
  }
  counts[kind].fetch_add(1, std::memory_order_relaxed);
  FirstOffender& slot = first[kind];
  if (!slot.taken.exchange(true, std::memory_order_acq_rel)) {
    slot.function = function;
    slot.frame_count = ::backtrace(slot.frames, kMaxFrames);
    slot.ready.store(true, std::memory_order_release);
  }
  inside_checker = false;
}

// ---- the next definitions, resolved before any scope opens ----

using MallocFn = void* (*)(std::size_t);
using CallocFn = void* (*)(std::size_t, std::size_t);
using ReallocFn = void* (*)(void*, std::size_t);
using FreeFn = void (*)(void*);
using AlignedAllocFn = void* (*)(std::size_t, std::size_t);
using PosixMemalignFn = int (*)(void**, std::size_t, std::size_t);
using MutexLockFn = int (*)(pthread_mutex_t*);
using WriteFn = ssize_t (*)(int, const void*, std::size_t);
using NanosleepFn = int (*)(const timespec*, timespec*);
using UsleepFn = int (*)(useconds_t);
using ClockNanosleepFn = int (*)(clockid_t, int, const timespec*, timespec*);

struct Next {
  std::atomic<MallocFn> malloc{nullptr};
  std::atomic<CallocFn> calloc{nullptr};
  std::atomic<ReallocFn> realloc{nullptr};
  std::atomic<FreeFn> free{nullptr};
  std::atomic<AlignedAllocFn> aligned_alloc{nullptr};
  std::atomic<PosixMemalignFn> posix_memalign{nullptr};
  std::atomic<MutexLockFn> pthread_mutex_lock{nullptr};
  std::atomic<WriteFn> write{nullptr};
  std::atomic<NanosleepFn> nanosleep{nullptr};
  std::atomic<UsleepFn> usleep{nullptr};
  std::atomic<ClockNanosleepFn> clock_nanosleep{nullptr};
};
inline Next next;
// dlsym may allocate while it looks a name up; those allocations are served by the C
// library's own entry points instead of recursing into the lookup.
inline thread_local bool resolving = false;

template <class Fn>
Fn lookup(std::atomic<Fn>& slot, const char* name) noexcept {
  Fn fn = slot.load(std::memory_order_acquire);
  if (fn != nullptr) return fn;
  const bool was_resolving = resolving;
  resolving = true;
  fn = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
  resolving = was_resolving;
  if (fn == nullptr) std::abort();  // no next definition: the checker cannot work
  slot.store(fn, std::memory_order_release);
  return fn;
}

// Resolves every next definition and lets backtrace load what it needs (its first call
// loads the unwinder, which allocates), so that neither happens inside a scope.
inline void prepare() noexcept {
#if !VESK_TEST_SANITIZER_OWNS_MALLOC
  lookup(next.malloc, "malloc");
  lookup(next.calloc, "calloc");
  lookup(next.realloc, "realloc");
  lookup(next.free, "free");
  lookup(next.aligned_alloc, "aligned_alloc");
  lookup(next.posix_memalign, "posix_memalign");
#endif
  lookup(next.pthread_mutex_lock, "pthread_mutex_lock");
  lookup(next.write, "write");
  lookup(next.nanosleep, "nanosleep");
  lookup(next.usleep, "usleep");
  lookup(next.clock_nanosleep, "clock_nanosleep");
  void* frames[4];
  (void)::backtrace(frames, 4);
}

#if VESK_TEST_SANITIZER_OWNS_MALLOC
inline void on_sanitizer_malloc(const volatile void*, std::size_t) noexcept { record(kAllocation, "malloc"); }
inline void on_sanitizer_free(const volatile void* p) noexcept {
  if (p != nullptr) record(kFree, "free");
}
#endif

}  // namespace allocation_counter_detail
}  // namespace vesk_test

#if VESK_TEST_SANITIZER_OWNS_MALLOC
// Exported by the AddressSanitizer and ThreadSanitizer runtimes; gcc ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#else
// The C library's own allocator entry points, for allocations made while dlsym runs.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);
#endif

namespace vesk_test {
namespace allocation_counter_detail {

struct Preparation {
  Preparation() noexcept {
    prepare();
#if VESK_TEST_SANITIZER_OWNS_MALLOC
    if (__sanitizer_install_malloc_and_free_hooks(&on_sanitizer_malloc, &on_sanitizer_free) == 0) std::abort();
#endif
  }
};
inline Preparation preparation;

#if !VESK_TEST_SANITIZER_OWNS_MALLOC
inline void* allocate(std::size_t size, std::size_t alignment) noexcept {
  record(kAllocation, "operator new");
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return lookup(next.malloc, "malloc")(size);
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return lookup(next.aligned_alloc, "aligned_alloc")(alignment, rounded);
}

inline void release(void* p) noexcept {
  if (p == nullptr) return;
  record(kFree, "operator delete");
  lookup(next.free, "free")(p);
}

inline void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* p = allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
#endif

// The function symbols of one ELF file (its full symbol table when it has one, which also
// names hidden and file-local functions, else its dynamic one), read once per file.
struct FunctionSymbol {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::string name;
};
struct SymbolFile {
  bool fixed_addresses = false;  // an executable linked at fixed addresses (not position independent)
  std::vector<FunctionSymbol> functions;
};

inline const SymbolFile& symbols_of(const std::string& path) {
  static std::map<std::string, SymbolFile> cache;
  auto [it, inserted] = cache.try_emplace(path);
  SymbolFile& file = it->second;
  if (!inserted) return file;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(Elf64_Ehdr)) return file;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return file;
  file.fixed_addresses = header.e_type == ET_EXEC;
  const auto section = [&](std::size_t i) {
    Elf64_Shdr shdr{};
    const std::size_t at = header.e_shoff + i * header.e_shentsize;
    if (at + sizeof shdr <= bytes.size()) std::memcpy(&shdr, bytes.data() + at, sizeof shdr);
    return shdr;
  };
  for (const Elf64_Word wanted : {Elf64_Word{SHT_SYMTAB}, Elf64_Word{SHT_DYNSYM}}) {
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
      const Elf64_Shdr table = section(i);
      if (table.sh_type != wanted || table.sh_entsize != sizeof(Elf64_Sym)) continue;
      const Elf64_Shdr strings = section(table.sh_link);
      for (std::size_t k = 0; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
        Elf64_Sym sym;
        const std::size_t at = table.sh_offset + k * sizeof sym;
        if (at + sizeof sym > bytes.size()) break;
        std::memcpy(&sym, bytes.data() + at, sizeof sym);
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0) continue;
        const std::size_t name_at = strings.sh_offset + sym.st_name;
        if (name_at >= bytes.size()) continue;
        file.functions.push_back(
            {sym.st_value, sym.st_size,
             std::string(bytes.data() + name_at, strnlen(bytes.data() + name_at, bytes.size() - name_at))});
      }
    }
    if (!file.functions.empty()) break;
  }
  return file;
}

// "function (file)" for a return address.
inline std::string describe_frame(void* return_address) {
  // The call instruction lies just before the address it returns to.
  const auto address = reinterpret_cast<std::uintptr_t>(return_address) - 1;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr) return "?";
  std::string path = info.dli_fname;
  if (path.empty() || path.find('/') == std::string::npos) path = "/proc/self/exe";
  const SymbolFile& file = symbols_of(path);
  const std::uint64_t offset =
      file.fixed_addresses ? address : address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  std::string name;
  for (const FunctionSymbol& f : file.functions)
    if (offset >= f.start && (offset < f.start + f.size || (f.size == 0 && offset == f.start))) {
      name = f.name;
      break;
    }
  if (name.empty() && info.dli_sname != nullptr) name = info.dli_sname;
  if (name.empty()) return "? (" + std::string(info.dli_fname) + ")";
  int status = 0;
  char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) name = demangled;
  std::free(demangled);
  return name + " (" + std::string(info.dli_fname) + ")";
}

}  // namespace allocation_counter_detail

// Marks the calling thread as the audio thread while the scope lives.
class AudioThreadScope {
 public:
  AudioThreadScope() noexcept : previous_(allocation_counter_detail::in_audio_scope) {
    allocation_counter_detail::in_audio_scope = true;
  }
  ~AudioThreadScope() { allocation_counter_detail::in_audio_scope = previous_; }
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;

 private:
  bool previous_;
};

// While it lives, what the code of one loaded library calls, directly or through what it
// calls, is not counted: a plugin's own allocations, when a test is about the host's path
// around the plugin. The library is named by an address inside it (a function it exports).
// Make it outside any scope.
class ExcludeCallsFromLibrary {
 public:
  explicit ExcludeCallsFromLibrary(const void* address_in_library) {
    Dl_info info{};
    if (::dladdr(address_in_library, &info) == 0 || info.dli_fbase == nullptr) return;
    struct Search {
      std::uintptr_t base;
      std::uintptr_t begin;
      std::uintptr_t end;
    } search{reinterpret_cast<std::uintptr_t>(info.dli_fbase), 0, 0};
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
          auto* s = static_cast<Search*>(data);
          std::uintptr_t begin = UINTPTR_MAX;
          std::uintptr_t end = 0;
          for (int i = 0; i < object->dlpi_phnum; ++i) {
            const auto& segment = object->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD) continue;
            begin = std::min<std::uintptr_t>(begin, object->dlpi_addr + segment.p_vaddr);
            end = std::max<std::uintptr_t>(end, object->dlpi_addr + segment.p_vaddr + segment.p_memsz);
          }
          if (begin <= s->base && s->base < end) {
            s->begin = begin;
            s->end = end;
            return 1;
          }
          return 0;
        },
        &search);
    allocation_counter_detail::excluded_begin.store(search.begin, std::memory_order_release);
    allocation_counter_detail::excluded_end.store(search.end, std::memory_order_release);
  }
  ~ExcludeCallsFromLibrary() {
    allocation_counter_detail::excluded_end.store(0, std::memory_order_release);
    allocation_counter_detail::excluded_begin.store(0, std::memory_order_release);
  }
  ExcludeCallsFromLibrary(const ExcludeCallsFromLibrary&) = delete;
  ExcludeCallsFromLibrary& operator=(const ExcludeCallsFromLibrary&) = delete;
  // Whether the library was found.
  bool found() const { return allocation_counter_detail::excluded_begin.load() < allocation_counter_detail::excluded_end.load(); }
};

// What was called inside any AudioThreadScope since the last reset.
inline AllocationCounts audio_allocation_counts() noexcept {
  using namespace allocation_counter_detail;
  return {counts[kAllocation].load(), counts[kFree].load(), counts[kLock].load(), counts[kBlocking].load()};
}

// Whether nothing of any kind was called inside a scope since the last reset.
inline bool audio_thread_was_clean() noexcept {
  const AllocationCounts c = audio_allocation_counts();
  return c.allocations == 0 && c.frees == 0 && c.locks == 0 && c.blocking_calls == 0;
}

// For each kind seen since the last reset: how often, what was called first and the call
// stack it was called from, one function per line. Empty when the scopes were clean. Call
// it outside any scope (it allocates).
inline std::string realtime_report() {
  using namespace allocation_counter_detail;
  std::string report;
  for (int kind = 0; kind < kKindCount; ++kind) {
    const std::uint64_t n = counts[kind].load();
    if (n == 0) continue;
    report += std::string(kKindNames[kind]) + ": " + std::to_string(n) + " on the audio thread";
    const FirstOffender& slot = first[kind];
    if (slot.ready.load(std::memory_order_acquire)) {
      report += "; the first, " + std::string(slot.function) + ", called from:\n";
      for (int i = 0; i < slot.frame_count; ++i) report += "    " + describe_frame(slot.frames[i]) + "\n";
    } else {
      report += "\n";
    }
  }
  return report;
}

inline void reset_audio_allocation_counts() noexcept {
  using namespace allocation_counter_detail;
  for (int kind = 0; kind < kKindCount; ++kind) {
    counts[kind].store(0);
    first[kind].ready.store(false);
    first[kind].frame_count = 0;
    first[kind].taken.store(false);
  }
}

}  // namespace vesk_test

// ---- the definitions (not inline: hence the one-file rule above) ----

extern "C" {

#if !VESK_TEST_SANITIZER_OWNS_MALLOC
void* malloc(std::size_t size) noexcept {
  using namespace vesk_test::allocation_counter_detail;
  if (resolving) return __libc_malloc(size);
  record(kAllocation, "malloc");
  return lookup(next.malloc, "malloc")(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  using namespace vesk_test::allocation_counter_detail;
  if (resolving) return __libc_calloc(count, size);
  record(kAllocation, "calloc");
  return lookup(next.calloc, "calloc")(count, size);
}

void* realloc(void* p, std::size_t size) noexcept {
  using namespace vesk_test::allocation_counter_detail;
  if (resolving) return __libc_realloc(p, size);
  record(kAllocation, "realloc");
  if (p != nullptr) record(kFree, "realloc");
  return lookup(next.realloc, "realloc")(p, size);
}

void free(void* p) noexcept {
  using namespace vesk_test::allocation_counter_detail;
  if (p == nullptr) return;
  if (resolving) return __libc_free(p);
  record(kFree, "free");
  lookup(next.free, "free")(p);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  using namespace vesk_test::allocation_counter_detail;
  record(kAllocation, "aligned_alloc");
  return lookup(next.aligned_alloc, "aligned_alloc")(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  using namespace vesk_test::allocation_counter_detail;
  record(kAllocation, "posix_memalign");
  return lookup(next.posix_memalign, "posix_memalign")(out, alignment, size);
}
#endif

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  using namespace vesk_test::allocation_counter_detail;
  record(kLock, "pthread_mutex_lock");
  return lookup(next.pthread_mutex_lock, "pthread_mutex_lock")(mutex);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  using namespace vesk_test::allocation_counter_detail;
  record(kBlocking, "write");
  return lookup(next.write, "write")(fd, data, size);
}

int nanosleep(const timespec* requested, timespec* remaining) {
  using namespace vesk_test::allocation_counter_detail;
  record(kBlocking, "nanosleep");
  return lookup(next.nanosleep, "nanosleep")(requested, remaining);
}

int usleep(useconds_t microseconds) {
  using namespace vesk_test::allocation_counter_detail;
  record(kBlocking, "usleep");
  return lookup(next.usleep, "usleep")(microseconds);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* requested, timespec* remaining) {
  using namespace vesk_test::allocation_counter_detail;
  record(kBlocking, "clock_nanosleep");
  return lookup(next.clock_nanosleep, "clock_nanosleep")(clock, flags, requested, remaining);
}

}  // extern "C"

#if !VESK_TEST_SANITIZER_OWNS_MALLOC
void* operator new(std::size_t size) { return vesk_test::allocation_counter_detail::allocate_or_throw(size, 0); }
void* operator new[](std::size_t size) { return vesk_test::allocation_counter_detail::allocate_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) {
  return vesk_test::allocation_counter_detail::allocate_or_throw(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return vesk_test::allocation_counter_detail::allocate_or_throw(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, static_cast<std::size_t>(al));
}

void operator delete(void* p) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
#endif
