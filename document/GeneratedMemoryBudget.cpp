/*
 * Keeps a per-thread current budget that Scope swaps in and restores, with one never-freed
 * process-wide budget as the fallback. A share changes the used total by replacing its own bytes.
 */
#include "document/GeneratedMemoryBudget.h"

namespace {

thread_local std::shared_ptr<GeneratedMemoryBudget> current;

} // namespace

std::shared_ptr<GeneratedMemoryBudget> GeneratedMemoryBudget::Current() {
    if (current) {
        return current;
    }
    // Never destroyed: nodes released during static destruction still give
    // their share back to it.
    static auto* outsideLoads =
        new std::shared_ptr<GeneratedMemoryBudget>(std::make_shared<GeneratedMemoryBudget>());
    return *outsideLoads;
}

GeneratedMemoryBudget::Scope::Scope(std::shared_ptr<GeneratedMemoryBudget> budget)
    : previous(std::move(current)) {
    current = std::move(budget);
}

GeneratedMemoryBudget::Scope::~Scope() {
    current = std::move(previous);
}

bool GeneratedMemoryShare::Set(uint64_t newBytes) {
    const uint64_t others = budget->used - bytes;
    // Comparing against limit minus others cannot overflow. Example: limit 100, others 70, new 40
    // fails, and used drops to 70.
    if (newBytes > budget->limit || newBytes > budget->limit - others) {
        budget->used = others;
        bytes = 0;
        return false;
    }
    budget->used = others + newBytes;
    bytes = newBytes;
    return true;
}
