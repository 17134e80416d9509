// ParamTable.h: the plug-in's parameters as a host reads them (names, types, ranges, defaults, option
// labels) and the tool's `Name=Value` assignments checked against them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/lib/PluginHost.h"

namespace vexa::host {

struct ParamInfo {
    uint32_t index = 0;
    std::string name;                  // code 5: the name hosts store presets by
    std::string displayName;           // code 51 when an instance answers it, else the name with '_' shown as ' '
    uint32_t type = 0;                 // code 15
    float min = 0.f, max = 1.f;        // code 41; 0..1 when the plug-in gives no range
    float defaultValue = 0.f;          // code 6
    std::string defaultText;           // code 6 for TEXT and FILE parameters
    std::vector<std::string> labels;   // OPTION: element names (code 35)
    std::vector<float> elementValues;  // OPTION: element values (code 36), sent when a label is chosen

    bool IsOption() const;
    bool IsText() const;
    // The label of the element whose value is `value`; "" when none matches.
    std::string LabelOf(float value) const;
};

// One checked assignment, ready to send with code 8.
struct Assignment {
    uint32_t index = 0;
    float value = 0.f;
    std::string text;  // TEXT and FILE parameters
    bool isText = false;
};

const char* TypeName(uint32_t type);

class ParamTable {
public:
    // Reads the whole table with global calls (no instance, no GL). With an instance, display names come
    // from code 51. False with `error` when the plug-in answers a count or a name wrongly.
    bool Read(const PluginLibrary& library, void* instance, std::string* error);

    const std::vector<ParamInfo>& Params() const { return params_; }
    // Exact name first; then, ignoring case and treating '_' and ' ' alike, the name or the display name.
    const ParamInfo* Find(const std::string& name) const;
    // Checks "Name=Value". Option parameters take a label (any case) or an element position; range
    // parameters a number inside the range; booleans on/off, true/false, yes/no, 1/0. On false `error`
    // says what is wrong and lists what is valid.
    bool Resolve(const std::string& assignment, Assignment* out, std::string* error) const;

private:
    std::vector<ParamInfo> params_;
};

// "%g"-style number text without trailing zeros, e.g. 0.5, 20, 0.13.
std::string FormatNumber(float value);

}  // namespace vexa::host
