#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvik {

// A fixed set of threads that all run the same job; the calling thread takes part as worker 0.
// The first exception a worker throws is passed on to the caller of Run.
class TMcWorkerPool {
 public:
  explicit TMcWorkerPool(int threads);
  ~TMcWorkerPool();
  TMcWorkerPool(const TMcWorkerPool&) = delete;
  TMcWorkerPool& operator=(const TMcWorkerPool&) = delete;

  int Size() const { return static_cast<int>(threads_.size()) + 1; }
  // Runs job(worker) on every worker and returns when all have finished.
  void Run(const std::function<void(int worker)>& job);

 private:
  void Loop(int worker);
  void Execute(int worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  unsigned long generation_ = 0;
  int running_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace tarvik
