// A ring of slots worked on by a few threads and handed back in the order
// they were given: the owner fills the next free slot and submits it, a
// worker runs the work on it, and the owner takes the oldest slot once its
// work is done. The slots' data belong to the owner; the pool only orders
// who touches a slot when, so a slot is never filled, worked and read at
// once. While the owner waits for the oldest slot it works the next slot
// itself when no worker has taken the oldest (so a lone slot costs no thread
// switch) or when the workers fall behind; without workers it works every
// slot so, one at a time.
//
// Lifetime: one pool per archive read or written; its threads start the
// first time a slot waits while another is worked (a tiny archive starts
// none), and end with it; the destructor waits for work under way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stovrane {

// How many workers a Threads setting gives beside the owner: 0 means one
// thread per core, and a single thread (or one core) means none.
std::size_t WorkersFor(int Threads);
// How many work states a pool of Workers uses: one each, and the owner's.
inline std::size_t StatesFor(std::size_t Workers) { return Workers + 1; }
// How many slots a pool of Workers has.
std::size_t SlotsFor(std::size_t Workers);

class TOrderedWorkPool {
 public:
  // Work(Slot, Worker): Worker tells which state to use, Workers for the
  // owner's. It must not throw: it runs on a worker's thread.
  using TWork = std::function<void(std::size_t Slot, std::size_t Worker)>;

  TOrderedWorkPool(std::size_t Workers, TWork Work);
  ~TOrderedWorkPool();
  TOrderedWorkPool(const TOrderedWorkPool&) = delete;
  TOrderedWorkPool& operator=(const TOrderedWorkPool&) = delete;

  // Slots in the ring: what bounds the data in flight.
  std::size_t Slots() const { return FDone.size(); }
  // Slots submitted and not yet released.
  std::size_t Pending() const { return FCount; }
  bool Full() const { return FCount == Slots(); }
  // The oldest slot submitted, worked or not; only when Pending() > 0.
  std::size_t Oldest() const { return FOldest; }
  // The slot to fill next; only when the ring is not full.
  std::size_t NextFree() const { return (FOldest + FCount) % Slots(); }
  // Hands NextFree() to the workers. A slot with nothing to work (HasWork
  // false, say an end record) wakes no worker: the owner passes it itself.
  void Submit(bool HasWork = true);
  // Waits until the oldest submitted slot is worked and returns it.
  std::size_t WaitOldest();
  // The oldest slot is free again.
  void Release();
  // Waits for every submitted slot and frees it, unread.
  void Discard();

 private:
  void RunWorker(std::size_t Worker);
  void StartWorkers();
  // Takes the next queued slot and works it with Worker's state; called
  // and returning with FLock held.
  void WorkNext(std::unique_lock<std::mutex>& Guard, std::size_t Worker);

  TWork FWork;
  std::mutex FLock;
  std::condition_variable FWorkReady;
  std::condition_variable FWorkDone;
  std::vector<bool> FDone;  // per slot, under FLock
  std::size_t FOldest = 0;  // owner's side: oldest slot submitted
  std::size_t FCount = 0;   // owner's side: slots submitted, not released
  std::size_t FQueued = 0;  // under FLock: submitted slots no worker took yet
  std::size_t FNextToWork = 0;  // under FLock: the slot the next worker takes
  bool FStopping = false;       // under FLock
  std::size_t FWorkers;         // threads to start once there is work for them
  std::vector<std::thread> FThreads;
};

}  // namespace stovrane
