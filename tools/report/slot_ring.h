// A queue whose slots are reused: what is taken off the front leaves its slot
// for the next one put at the back, so a queue that stays short allocates
// nothing after its first items (a std::deque of large items allocates a
// block for each). It grows, by doubling, only when every slot is taken.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <typename T> class SlotRing {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The k-th item from the front. The slots are a power of two: a mask
    // finds a slot where a division would cost more than the look.
    T& operator[](std::size_t k) { return slots_[(head_ + k) & (slots_.size() - 1)]; }
    const T& operator[](std::size_t k) const { return slots_[(head_ + k) & (slots_.size() - 1)]; }
    T& front() { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }

    // Moved into the slot after the last item.
    void push_back(T&& item) {
        if (size_ == slots_.size()) Grow();
        (*this)[size_++] = std::move(item);
    }
    // The front item's slot is left as it is, for a later push_back to take.
    void pop_front() {
        head_ = (head_ + 1) & (slots_.size() - 1);
        --size_;
    }

    template <typename Ring, typename Item> class Iterator {
    public:
        Iterator(Ring* ring, std::size_t k) : ring_(ring), k_(k) {}
        Item& operator*() const { return (*ring_)[k_]; }
        Item* operator->() const { return &(*ring_)[k_]; }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return k_ == other.k_; }

    private:
        Ring* ring_;
        std::size_t k_;
    };
    using iterator = Iterator<SlotRing, T>;
    using const_iterator = Iterator<const SlotRing, const T>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    void Grow() {
        std::vector<T> grown(slots_.empty() ? 8 : 2 * slots_.size());
        for (std::size_t k = 0; k < size_; ++k) grown[k] = std::move((*this)[k]);
        slots_ = std::move(grown);
        head_ = 0;
    }

    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};
