// Hints.h: what the panel tells a VJ about Vexa Glass's parameters beyond their names: which ones do nothing
// with the current settings (the panel dims them and says why; they stay editable, so a look can be set up
// before it is switched on) and what the less obvious option labels mean. Parameters of other plug-ins get no
// hints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/lib/ParamTable.h"

namespace vexa::view {

// Why parameter `index` has no effect with the current `values` (one per parameter), e.g. "does nothing while
// Material is None"; "" when it acts.
std::string IdleReason(const host::ParamTable& table, const std::vector<float>& values, uint32_t index);

// What option `label` of parameter `name` means, for its tooltip; "" when the label says it all.
std::string OptionHint(const std::string& name, const std::string& label);

}  // namespace vexa::view
