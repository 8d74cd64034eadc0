#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace convertimg {

// The working state that pieces run on any thread need (a compressor and its
// buffers): made when no idle one is left, handed back after each piece, so
// there are never more of them than threads that ran a piece at once.
template <typename T>
class ScratchPool {
  public:
    explicit ScratchPool(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

    class Lease {
      public:
        Lease(ScratchPool& pool, std::unique_ptr<T> state)
            : pool_(pool), state_(std::move(state)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (state_) {
                pool_.giveBack(std::move(state_));
            }
        }
        // Null when making the state failed.
        T* get() const { return state_.get(); }
        T* operator->() const { return state_.get(); }

      private:
        ScratchPool& pool_;
        std::unique_ptr<T> state_;
    };

    Lease take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<T> state = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(state));
            }
        }
        return Lease(*this, make_());
    }

  private:
    // From a destructor: a state with no room to be kept is freed instead.
    void giveBack(std::unique_ptr<T> state) noexcept {
        std::lock_guard lock(mutex_);
        try {
            idle_.push_back(std::move(state));
        } catch (const std::bad_alloc&) {
        }
    }

    std::function<std::unique_ptr<T>()> make_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> idle_;
};

}  // namespace convertimg
