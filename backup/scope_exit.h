// Runs a clean-up action when the scope ends, whether normally or by an
// exception, so that an operation releases what it holds on every path.
#pragma once

#include <utility>

namespace stovrane {

template <class TAction>
class TScopeExit {
 public:
  explicit TScopeExit(TAction Action) : FAction(std::move(Action)) {}
  ~TScopeExit() { FAction(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  TAction FAction;
};

}  // namespace stovrane
