#include "convertimg/batch/WorkOrder.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include <sys/stat.h>

namespace convertimg {

std::vector<std::size_t> largestFirst(const std::vector<PlannedFile>& plan) {
    std::vector<std::uint64_t> sizes(plan.size(), 0);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        struct stat st {};
        if (::stat(plan[i].source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            sizes[i] = static_cast<std::uint64_t>(st.st_size);
        }
    }
    std::vector<std::size_t> order(plan.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

}  // namespace convertimg
