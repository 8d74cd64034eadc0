/*
 * Sorts indices into the plan instead of the planned files, so the plan stays untouched and every
 * result can be looked up in it.
 */
#include "convertimg/batch/WorkOrder.h"

#include <algorithm>
#include <numeric>

namespace convertimg {

std::vector<std::size_t> largestFirst(const std::vector<PlannedFile>& plan) {
    std::vector<std::size_t> order(plan.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sizes 5, 9, 5 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return plan[a].size > plan[b].size; });
    return order;
}

}  // namespace convertimg
