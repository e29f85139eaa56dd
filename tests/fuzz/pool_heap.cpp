// The C++ heap of the fuzz targets: operator new and delete served from size-classed pools
// instead of ASan's allocator, whose bookkeeping (quarantine, fill, poisoning, allocation
// stacks) cost the targets a third of their time. Only C++ objects live here: those of the
// Windows model, of the checks and of libFuzzer. The program's own memory (malloc and
// HeapAlloc), the resources it reads in place and the arguments it is given stay on ASan's
// heap, with every check.
//
// The pools are registered with LeakSanitizer as root regions, so a program block that only
// a model object points to is not taken for a leak.
#include <stddef.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <new>

namespace {

// Blocks up to kLargestPooled bytes come from the pools, each with a 16-byte header that
// names its size class; larger ones from malloc, with the header saying so.
constexpr size_t kHeader = 16;
constexpr size_t kLargestPooled = 64 * 1024;
constexpr size_t kChunk = 8 * 1024 * 1024;
constexpr unsigned kFromMalloc = 0xFFFF;

struct FreeBlock {
  FreeBlock* next;
};

// Classes: 16-byte steps to 1 KiB, then powers of two to kLargestPooled.
constexpr unsigned kStepClasses = 64;
constexpr unsigned kClasses = kStepClasses + 7;  // 2, 4, ... 64 KiB

unsigned ClassOf(size_t bytes) {
  if (bytes <= 1024) return bytes == 0 ? 0 : (unsigned)((bytes - 1) / 16);
  unsigned index = kStepClasses;
  for (size_t size = 2048; size < bytes; size *= 2) ++index;
  return index;
}

size_t SizeOfClass(unsigned index) {
  return index < kStepClasses ? (index + 1) * 16 : (size_t)2048 << (index - kStepClasses);
}

struct Pools {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  FreeBlock* free[kClasses] = {};
  char* next = nullptr;  // unused space of the current chunk
  char* end = nullptr;
};

Pools& ThePools() {
  static Pools pools;  // constant-initialised: usable before any constructor runs
  return pools;
}

struct Lock {
  explicit Lock(Pools& pools) : pools(pools) {
    while (pools.busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() { pools.busy.clear(std::memory_order_release); }
  Pools& pools;
};

void* Carve(Pools& pools, size_t bytes) {
  if ((size_t)(pools.end - pools.next) < bytes) {
    void* chunk = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (chunk == MAP_FAILED) return nullptr;
    __lsan_register_root_region(chunk, kChunk);
    pools.next = (char*)chunk;
    pools.end = pools.next + kChunk;
  }
  void* block = pools.next;
  pools.next += bytes;
  return block;
}

void* Allocate(size_t bytes) {
  char* block;
  unsigned index;
  if (bytes > kLargestPooled) {
    index = kFromMalloc;
    block = (char*)malloc(bytes + kHeader);
  } else {
    index = ClassOf(bytes);
    Pools& pools = ThePools();
    Lock lock(pools);
    if (FreeBlock* reused = pools.free[index]) {
      pools.free[index] = reused->next;
      block = (char*)reused;
    } else {
      block = (char*)Carve(pools, SizeOfClass(index) + kHeader);
    }
  }
  if (block == nullptr) return nullptr;
  *(unsigned*)block = index;
  return block + kHeader;
}

void Release(void* memory) {
  if (memory == nullptr) return;
  char* block = (char*)memory - kHeader;
  unsigned index = *(unsigned*)block;
  if (index == kFromMalloc) {
    free(block);
    return;
  }
  if (index >= kClasses) abort();  // not a block of these pools
  Pools& pools = ThePools();
  Lock lock(pools);
  FreeBlock* freed = (FreeBlock*)block;
  freed->next = pools.free[index];
  pools.free[index] = freed;
}

void* AllocateOrThrow(size_t bytes) {
  void* memory = Allocate(bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// Over-aligned objects are rare; they go to ASan's heap.
void* AllocateAligned(size_t bytes, std::align_val_t alignment) {
  void* memory = nullptr;
  if (posix_memalign(&memory, (size_t)alignment < sizeof(void*) ? sizeof(void*) : (size_t)alignment, bytes ? bytes : 1) != 0)
    return nullptr;
  return memory;
}

}  // namespace

void* operator new(size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new[](size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, size_t) noexcept { Release(memory); }
void operator delete[](void* memory, size_t) noexcept { Release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { Release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { Release(memory); }

void* operator new(size_t bytes, std::align_val_t alignment) {
  void* memory = AllocateAligned(bytes, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void* operator new[](size_t bytes, std::align_val_t alignment) { return operator new(bytes, alignment); }
void* operator new(size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(bytes, alignment);
}
void* operator new[](size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(bytes, alignment);
}
void operator delete(void* memory, std::align_val_t) noexcept { free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { free(memory); }
void operator delete(void* memory, size_t, std::align_val_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t, std::align_val_t) noexcept { free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { free(memory); }
