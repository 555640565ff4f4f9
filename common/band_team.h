#pragma once

#include <atomic>
#include <functional>

namespace fenrik {

// Threads that share one image's work in steps: each runs the same function with its own index,
// and they meet at Wait() between steps.
class BandTeam {
 public:
  int Size() const { return size_; }
  // Returns once every member has called it as often as this one.
  void Wait();

 private:
  friend void RunTeam(int, const std::function<void(int, BandTeam&)>&);
  BandTeam() = default;

  int size_ = 1;
  std::atomic<int> arrived_{0};
  std::atomic<unsigned> round_{0};
};

// Runs work(k, team) for k = 0 .. team.Size() - 1 at once, k = 0 on the calling thread; the team
// is smaller than asked (down to the calling thread alone) when threads cannot be had. Returns
// when every member has returned. work must not throw.
void RunTeam(int threads, const std::function<void(int k, BandTeam& team)>& work);

}  // namespace fenrik
