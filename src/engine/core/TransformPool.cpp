/*
 * Hands out fixed-size records for one world's transforms, reusing released ones first and
 * otherwise cutting the next from the newest chunk; chunks are freed only with the pool.
 */
#include "engine/core/TransformPool.h"

#include "engine/core/Assert.h"

#include <new>

namespace ip {

// Sizes are rounded up to the alignment: a 16-byte header with an alignment of 64 puts the first
// record at 64.
TransformPool::TransformPool(World& world, std::size_t recordSize, std::size_t recordAlign)
    : world_(world), recordSize_((recordSize + recordAlign - 1) / recordAlign * recordAlign),
      firstOffset_((sizeof(ChunkHeader) + recordAlign - 1) / recordAlign * recordAlign) {
    IP_ASSERT(firstOffset_ + recordSize_ <= kChunkBytes);
}

TransformPool::~TransformPool() {
    IP_ASSERT(live_ == 0);
    for (void* c : chunks_)
        ::operator delete(c, std::align_val_t(kChunkBytes));
}

void* TransformPool::allocate() {
    ++live_;
    if (!free_.empty()) {
        void* p = free_.back();
        free_.pop_back();
        return p;
    }
    if (next_ == nullptr || next_ + recordSize_ > end_) {
        // Aligning a chunk to its own size is what lets header() find its start from a record's
        // address.
        char* chunk = static_cast<char*>(::operator new(kChunkBytes, std::align_val_t(kChunkBytes)));
        chunks_.push_back(chunk);
        new (chunk) ChunkHeader{this, &world_};
        next_ = chunk + firstOffset_;
        end_ = chunk + kChunkBytes;
    }
    void* p = next_;
    next_ += recordSize_;
    return p;
}

void TransformPool::release(void* record) {
    TransformPool& pool = *header(record)->pool;
    IP_ASSERT(pool.live_ > 0);
    --pool.live_;
    ++pool.releases_;
    pool.free_.push_back(record);
}

} // namespace ip
