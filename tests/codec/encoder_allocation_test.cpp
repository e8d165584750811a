// A warm encoder allocates nothing: this program replaces the global
// operator new and delete with counting ones (which is why it is a program
// of its own) and counts the calls made by each encoding. Every encoding
// through a workspace makes none, from its first; the calls without one
// make none either once their thread's workspace exists, but for the bytes
// they return.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "codec/section_split.h"
#include "quarnel/encode.h"
#include "quarnel/quarnel.h"
#include "tests/codec/encoder_samples.h"

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> releases{0};

void* allocate(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
  // Windows has no aligned_alloc: its aligned blocks have a free of their own.
  return _aligned_malloc(size == 0 ? 1 : size, align);
#else
  return std::aligned_alloc(align, (size + align - 1) / align * align);
#endif
}

void release(void* pointer) noexcept {
  if (pointer != nullptr) {
    releases.fetch_add(1, std::memory_order_relaxed);
  }
  std::free(pointer);
}

void releaseAligned(void* pointer) noexcept {
#ifdef _WIN32
  if (pointer != nullptr) {
    releases.fetch_add(1, std::memory_order_relaxed);
  }
  _aligned_free(pointer);
#else
  release(pointer);
#endif
}

void* orThrow(void* pointer) {
  if (pointer == nullptr) {
    throw std::bad_alloc();
  }
  return pointer;
}

}  // namespace

void* operator new(std::size_t size) {
  return orThrow(allocate(size));
}
void* operator new[](std::size_t size) {
  return orThrow(allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return orThrow(allocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return orThrow(allocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(size, alignment);
}
void operator delete(void* pointer) noexcept {
  release(pointer);
}
void operator delete[](void* pointer) noexcept {
  release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  release(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
  releaseAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  releaseAligned(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
  releaseAligned(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  releaseAligned(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  release(pointer);
}

namespace quarnel {
namespace {

using test::Bytes;

// The calls to operator new and delete made while a callable runs.
struct HeapCalls {
  std::size_t allocations = 0;
  std::size_t releases = 0;
};

template <typename Work>
HeapCalls heapCallsOf(Work&& work) {
  const std::size_t allocatedBefore = allocations.load();
  const std::size_t releasedBefore = releases.load();
  work();
  return {allocations.load() - allocatedBefore, releases.load() - releasedBefore};
}

struct Sample {
  const char* name;
  Bytes input;
};

// Varied content and sizes, so that every stage meets its longest and its
// shortest work: the largest section, one byte, incompressible data (too
// large for a section at full size), long runs and empty or oversized input.
std::vector<Sample> samples() {
  return {
      {"TextFullSize", test::pseudoText(maxSectionBytes, 1)},
      {"OneByte", {42}},
      {"Random", test::randomBytes(30000, 2)},
      {"RandomFullSize", test::randomBytes(maxSectionBytes, 3)},
      {"Repetitive", test::periodic("abcabd", 50000)},
      {"LongRun", Bytes(maxSectionBytes, 'r')},
      {"VariedRuns", test::variedRuns(20000, 4)},
      {"FourLetters", test::randomBytes(12345, 5, 4)},
      {"Empty", {}},
      {"TooLarge", Bytes(maxSectionBytes + 1, 'x')},
  };
}

// What the encoder gives for each sample, found before any counting.
struct Expected {
  EncodeStatus status;
  Bytes bytes;
};

std::vector<Expected> expectedSections(const std::vector<Sample>& all) {
  std::vector<Expected> expected;
  for (const Sample& s : all) {
    EncodedSection e = encodeSection(s.input);
    expected.push_back({e.status, std::move(e.bytes)});
  }
  return expected;
}

TEST(EncoderAllocation, WorkspaceEncodingsAllocateNothingFromTheFirst) {
  const std::vector<Sample> all = samples();
  const std::vector<Expected> expected = expectedSections(all);
  EncoderWorkspace workspace;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      EncodedSectionView view{EncodeStatus::ok, {}};
      const HeapCalls calls = heapCallsOf([&] { view = encodeSection(workspace, all[i].input); });
      EXPECT_EQ(calls.allocations, 0u) << all[i].name << " round " << round;
      EXPECT_EQ(calls.releases, 0u) << all[i].name << " round " << round;
      EXPECT_EQ(view.status, expected[i].status) << all[i].name;
      EXPECT_EQ(Bytes(view.bytes.begin(), view.bytes.end()), expected[i].bytes) << all[i].name;
    }
  }
}

TEST(EncoderAllocation, SplittingInAWorkspaceAllocatesNothing) {
  // Incompressible bytes make the search encode several candidate prefixes.
  const Bytes payload = test::randomBytes(100000, 6);
  const SplitPiece plain = encodeLongestPrefix(payload.data(), payload.size());
  ASSERT_EQ(plain.section.status, EncodeStatus::ok);
  ASSERT_LT(plain.length, maxSectionBytes);
  EncoderWorkspace workspace;
  SplitPieceView piece{0, {EncodeStatus::ok, {}}};
  const HeapCalls calls =
      heapCallsOf([&] { piece = encodeLongestPrefix(workspace, payload.data(), payload.size()); });
  EXPECT_EQ(calls.allocations, 0u);
  EXPECT_EQ(calls.releases, 0u);
  EXPECT_EQ(piece.length, plain.length);
  EXPECT_EQ(Bytes(piece.section.bytes.begin(), piece.section.bytes.end()), plain.section.bytes);
}

TEST(EncoderAllocation, PlainCallsOnAWarmThreadAllocateOnlyTheResult) {
  const std::vector<Sample> all = samples();
  const std::vector<Expected> expected = expectedSections(all);  // warms this thread
  for (std::size_t i = 0; i < all.size(); ++i) {
    EncodedSection section{EncodeStatus::ok, {}};
    const HeapCalls calls = heapCallsOf([&] { section = encodeSection(all[i].input); });
    const std::size_t resultAllocations = section.bytes.empty() ? 0 : 1;
    EXPECT_EQ(calls.allocations, resultAllocations) << all[i].name;
    EXPECT_EQ(calls.releases, 0u) << all[i].name;
    EXPECT_EQ(section.bytes, expected[i].bytes) << all[i].name;
  }
  const Bytes payload = test::randomBytes(100000, 7);
  SplitPiece piece{0, {EncodeStatus::ok, {}}};
  const HeapCalls split =
      heapCallsOf([&] { piece = encodeLongestPrefix(payload.data(), payload.size()); });
  EXPECT_EQ(split.allocations, 1u);
  EXPECT_EQ(split.releases, 0u);
}

TEST(EncoderAllocation, CCallsOnAWarmThreadAllocateNothing) {
  const std::vector<Sample> all = samples();
  const std::vector<Expected> expected = expectedSections(all);  // warms this thread
  std::vector<unsigned char> out(QUARNEL_SECTION_MAX);
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::int64_t size = 0;
    const HeapCalls calls = heapCallsOf([&] {
      size =
          quarnel_encode_section(all[i].input.data(), all[i].input.size(), out.data(), out.size());
    });
    EXPECT_EQ(calls.allocations, 0u) << all[i].name;
    EXPECT_EQ(calls.releases, 0u) << all[i].name;
    if (expected[i].status == EncodeStatus::ok) {
      ASSERT_GT(size, 0) << all[i].name;
      EXPECT_EQ(Bytes(out.begin(), out.begin() + size), expected[i].bytes) << all[i].name;
    } else {
      EXPECT_LT(size, 0) << all[i].name;
    }
  }
}

// Each thread has its own workspace: its first encoding makes it, and the
// thread's later encodings find it.
TEST(EncoderAllocation, EachThreadMakesItsWorkspaceOnce) {
  const Bytes input = test::pseudoText(40000, 8);
  const EncodedSection expected = encodeSection(input);
  HeapCalls first;
  HeapCalls second;
  Bytes secondBytes;
  std::thread worker([&] {
    std::vector<unsigned char> out(QUARNEL_SECTION_MAX);
    first = heapCallsOf(
        [&] { (void)quarnel_encode_section(input.data(), input.size(), out.data(), out.size()); });
    std::int64_t size = 0;
    second = heapCallsOf(
        [&] { size = quarnel_encode_section(input.data(), input.size(), out.data(), out.size()); });
    secondBytes.assign(out.begin(), out.begin() + std::max<std::int64_t>(size, 0));
  });
  worker.join();
  EXPECT_GE(first.allocations, 1u);
  EXPECT_EQ(second.allocations, 0u);
  EXPECT_EQ(second.releases, 0u);
  EXPECT_EQ(secondBytes, expected.bytes);
}

}  // namespace
}  // namespace quarnel
