#include "platform/fault.h"

namespace quorvane {

namespace detail {
std::atomic<bool> g_fault_armed{false};
}  // namespace detail

namespace {

// The plan is written before the armed flag is raised (release) and read
// after it was seen (acquire), so its plain fields need no lock.
FaultPlan g_plan;
std::atomic<std::uint64_t> g_calls{0};
std::atomic<bool> g_fired{false};

}  // namespace

void arm_fault(const FaultPlan& plan) {
  detail::g_fault_armed.store(false, std::memory_order_release);
  g_plan = plan;
  g_calls.store(0);
  g_fired.store(false);
  detail::g_fault_armed.store(true, std::memory_order_release);
}

void disarm_fault() { detail::g_fault_armed.store(false, std::memory_order_release); }

bool fault_fired() { return g_fired.load(); }

std::uint64_t fault_calls() { return g_calls.load(); }

bool detail::fault_hit(unsigned site) {
  if (!g_fault_armed.load(std::memory_order_acquire)) return false;
  if ((g_plan.sites & site) == 0) return false;
  const std::uint64_t n = g_calls.fetch_add(1) + 1;
  const bool hit = g_plan.persist == FaultPersist::Yes
                       ? n >= g_plan.nth && (g_plan.count == 0 || n - g_plan.nth < g_plan.count)
                       : n == g_plan.nth;
  if (hit) g_fired.store(true);
  return hit;
}

}  // namespace quorvane
