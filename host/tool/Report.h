// Report.h: what --info and --list-params print (standard output).
#pragma once
#include <string>
#include <vector>

#include "host/lib/ParamTable.h"
#include "host/lib/PluginHost.h"

namespace vexa::tool {

// Plug-in information (codes 0, 13, 33, 10, 4). No instance and no GL needed.
void PrintInfo(const host::PluginLibrary& library, const std::string& path);

// The parameter table with each parameter's current value. `values[i]` is the float value (code 9) and
// `texts[i]` the text of TEXT/FILE parameters. "text": aligned columns for people; "tsv": one header line
// then one tab-separated line a parameter, columns index, name, display_name, type, min, max, default,
// value, options (labels joined by '|').
void PrintParamTable(const host::ParamTable& table, const std::vector<float>& values,
                     const std::vector<std::string>& texts, const std::string& format);

// --list-params of both tools: loads `pluginPath` on a headless context of its own, instantiates it, applies
// `sets` (Name=Value, in order) and prints the table in `format`. Returns 0, 1 when the plug-in fails, or 2
// for a bad setting; errors are printed as "`tool`: error: ...".
int ListPluginParams(const std::string& pluginPath, const std::vector<std::string>& sets, const std::string& format,
                     const char* tool);

}  // namespace vexa::tool
