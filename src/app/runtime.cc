#include "app/runtime.h"

#include <algorithm>
#include <thread>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace quorvane {

namespace {

unsigned default_workers() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::max(2u, n);
}

constexpr unsigned kDefaultBlockingThreads = 16;

}  // namespace

struct Runtime::Impl {
  Impl(unsigned workers, unsigned blocking) : worker_count(workers), blocking_count(blocking), pool(workers), blocking_pool(blocking) {}

  unsigned worker_count;
  unsigned blocking_count;
  asio::thread_pool pool;
  asio::thread_pool blocking_pool;
};

Runtime::Runtime(RuntimeOptions options)
    : impl_(std::make_unique<Impl>(options.worker_threads != 0 ? options.worker_threads : default_workers(),
                                   options.blocking_threads != 0 ? options.blocking_threads
                                                                 : kDefaultBlockingThreads)) {}

Runtime::~Runtime() {
  // Workers first: a worker job may still hand work to the blocking pool,
  // which the blocking pool's join then waits for. Blocking jobs hand
  // nothing back to the workers.
  impl_->pool.join();
  impl_->blocking_pool.join();
}

void Runtime::spawn(Job job) { asio::post(impl_->pool, std::move(job)); }

void Runtime::spawn_blocking(Job job) { asio::post(impl_->blocking_pool, std::move(job)); }

unsigned Runtime::worker_threads() const { return impl_->worker_count; }

unsigned Runtime::blocking_threads() const { return impl_->blocking_count; }

}  // namespace quorvane
