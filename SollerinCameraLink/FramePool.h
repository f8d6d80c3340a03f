#pragma once

#include "webcam_shared/SinkStream.h"

#include <atomic>

namespace sollerin {

struct FrameSlot {
    std::size_t index;
    std::span<char> pixels;
};
// A slot is free again when the last holder lets go.
using FrameBuffer = std::shared_ptr<const FrameSlot>;

// Hands out the slots of the memory that is shared with the extension, so that pixels are read from the pipe straight
// to where the extension finds them. Any thread; it must outlive its buffers.
class FramePool {
public:
    explicit FramePool(std::unique_ptr<FrameMemory> memory)
        : memory_(std::move(memory))
    {
    }

    int descriptor() const { return memory_->descriptor(); }

    // Null when every slot is held.
    FrameBuffer acquire()
    {
        for (std::size_t index = 0; index < held_.size(); ++index) {
            if (held_[index].exchange(true))
                continue;
            return {new FrameSlot{index, memory_->slot(index)}, [this](const FrameSlot* slot) {
                        held_[slot->index] = false;
                        delete slot;
                    }};
        }
        return nullptr;
    }

private:
    const std::unique_ptr<FrameMemory> memory_;
    std::array<std::atomic<bool>, FrameMemory::slotCount> held_{};
};

} // namespace sollerin
