#include "backup/ordered_work_pool.h"

#include <algorithm>
#include <utility>

namespace stovrane {

namespace {

// A pool never runs more threads than this, the owner's included, whatever
// it is asked for.
constexpr std::size_t MostThreads = 16;
// Slots per thread: enough to keep every worker busy while the owner writes.
constexpr std::size_t SlotsPerThread = 8;

}  // namespace

std::size_t WorkersFor(int Threads) {
  std::size_t Count = Threads > 0 ? static_cast<std::size_t>(Threads) : std::thread::hardware_concurrency();
  Count = std::min(Count, MostThreads);
  return Count > 1 ? Count - 1 : 0;
}

std::size_t SlotsFor(std::size_t Workers) { return Workers == 0 ? 1 : (Workers + 1) * SlotsPerThread; }

TOrderedWorkPool::TOrderedWorkPool(std::size_t Workers, TWork Work)
    : FWork(std::move(Work)), FDone(SlotsFor(Workers), false), FWorkers(Workers) {}

void TOrderedWorkPool::StartWorkers() {
  FThreads.reserve(FWorkers);
  for (std::size_t Worker = 0; Worker < FWorkers; ++Worker)
    FThreads.emplace_back([this, Worker] { RunWorker(Worker); });
}

TOrderedWorkPool::~TOrderedWorkPool() {
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
  }
  FWorkReady.notify_all();
  for (std::thread& Thread : FThreads) Thread.join();
}

void TOrderedWorkPool::Submit(bool HasWork) {
  const std::size_t Slot = NextFree();
  ++FCount;
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    FDone[Slot] = false;
    ++FQueued;
  }
  // A lone slot is worked by the owner, who waits for it next; a worker is
  // woken once other slots are in flight.
  if (!HasWork || FCount < 2 || FWorkers == 0) return;
  if (FThreads.empty()) StartWorkers();
  FWorkReady.notify_one();
}

std::size_t TOrderedWorkPool::WaitOldest() {
  std::unique_lock<std::mutex> Guard(FLock);
  while (!FDone[FOldest]) {
    // The owner works a slot itself when no worker has taken the oldest, or
    // when more slots wait than the workers can start on; otherwise it
    // leaves them the work and stays free to read and write.
    if (FQueued > 0 && (FNextToWork == FOldest || FQueued > FWorkers))
      WorkNext(Guard, FWorkers);
    else
      FWorkDone.wait(Guard);
  }
  return FOldest;
}

void TOrderedWorkPool::Release() {
  FOldest = (FOldest + 1) % Slots();
  --FCount;
}

void TOrderedWorkPool::Discard() {
  while (FCount > 0) {
    WaitOldest();
    Release();
  }
}

void TOrderedWorkPool::WorkNext(std::unique_lock<std::mutex>& Guard, std::size_t Worker) {
  const std::size_t Slot = FNextToWork;
  FNextToWork = (FNextToWork + 1) % Slots();
  --FQueued;
  Guard.unlock();
  FWork(Slot, Worker);
  Guard.lock();
  FDone[Slot] = true;
}

void TOrderedWorkPool::RunWorker(std::size_t Worker) {
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    FWorkReady.wait(Guard, [this] { return FStopping || FQueued > 0; });
    if (FQueued == 0) return;  // stopping, and nothing left to work
    WorkNext(Guard, Worker);
    FWorkDone.notify_one();
  }
}

}  // namespace stovrane
