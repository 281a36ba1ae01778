#include "tracker/sample_buffer.hpp"

#include <utility>

namespace kelvora::tracker {

void SampleBuffer::append(Sample sample) {
  {
    Sample dropped;  // destroyed after the lock is released
    const std::lock_guard lock(mutex_);
    if (samples_.size() >= MAX_BUFFERED_SAMPLES) {
      dropped = std::move(samples_.front());
      samples_.pop_front();
    }
    samples_.push_back(std::move(sample));
  }
  const std::lock_guard listening(listener_mutex_);
  if (listener_) listener_();
}

void SampleBuffer::set_arrival_listener(std::function<void()> listener) {
  const std::lock_guard listening(listener_mutex_);
  listener_ = std::move(listener);
}

std::deque<Sample> SampleBuffer::take_all() {
  std::deque<Sample> taken;
  const std::lock_guard lock(mutex_);
  taken.swap(samples_);
  return taken;
}

std::size_t SampleBuffer::size() const {
  const std::lock_guard lock(mutex_);
  return samples_.size();
}

}  // namespace kelvora::tracker
