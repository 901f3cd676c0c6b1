// TransformPool: the memory a world's transforms live in. Records sit side by side in large
// aligned chunks in the order they were made, so walking a hierarchy or a rig reads neighbouring
// memory instead of one scattered allocation per object. Each chunk starts with pointers to its
// pool and its world, so a record finds both from its address alone, without a trip through its
// object (which lives elsewhere and is rarely in the cache when a transform moves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ip {

class World;

class TransformPool {
public:
    TransformPool(World& world, std::size_t recordSize, std::size_t recordAlign);
    ~TransformPool();
    TransformPool(const TransformPool&) = delete;
    TransformPool& operator=(const TransformPool&) = delete;

    void* allocate();
    // Gives a record back to the pool it came from.
    static void release(void* record);
    static World& worldOf(const void* record) { return *header(record)->world; }
    // Counts what may have undone a transform's mark since it was made (see Transform.h): a
    // watcher bit cleared, a list of moves taken, a transform newly followed. Marks made under an
    // older epoch are walked again.
    static std::uint64_t markEpochOf(const void* record) { return header(record)->pool->markEpoch_; }
    static void forgetMarks(const void* record) { header(record)->pool->forgetMarks(); }
    void forgetMarks() { ++markEpoch_; }
    std::size_t liveCount() const { return live_; }
    // Counts records given back: a holder of raw pointers to transforms (an animated rig) that saw
    // the same count last time knows every one of them is still alive without asking its handles.
    static std::uint64_t releasesOf(const void* record) { return header(record)->pool->releases_; }

private:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    struct ChunkHeader {
        TransformPool* pool;
        World* world;
    };
    // Chunks are aligned to their size, so the header is found by clearing the low bits.
    static ChunkHeader* header(const void* record) {
        return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(record) & ~(kChunkBytes - 1));
    }

    World& world_;
    std::size_t recordSize_;
    std::size_t firstOffset_; // where the first record of a chunk starts, past the header
    std::vector<void*> chunks_;
    std::vector<void*> free_;
    char* next_ = nullptr; // the unused tail of the newest chunk
    char* end_ = nullptr;
    std::size_t live_ = 0;
    std::uint64_t releases_ = 0;
    std::uint64_t markEpoch_ = 1; // marks start at 0, which no epoch matches
};

} // namespace ip
