// Presets.h: all parameter values in a small JSON file, by parameter name:
//   { "plugin": "Vexa Glass", "parameters": { "Mode": "Auto Loop", "Loop_Time": 4, ... } }
// Options are stored by label, switches as true/false, texts as strings, everything else as a number. A
// preset is read back into the same Name=Value texts as --set, so it is checked by the same rules.
#pragma once
#include <string>
#include <vector>

#include "host/lib/ParamTable.h"

namespace vexa::view {

// The JSON text of a preset. `values[i]` is parameter i's value, `texts[i]` its text (TEXT and FILE types).
std::string PresetToJson(const std::string& pluginName, const host::ParamTable& table, const std::vector<float>& values,
                         const std::vector<std::string>& texts);
// The Name=Value texts a preset holds, in its order. False with `error` when the text is not a preset.
bool PresetFromJson(const std::string& json, std::vector<std::string>* assignments, std::string* error);

// Preset files on the shelf the window lists: the user's own folder (where saves go) and the folders of
// shipped looks, which are only read.
struct PresetFile {
    std::string name;  // the file name without ".json"
    std::string path;
    bool shipped = false;
};

// $XDG_CONFIG_HOME/vexaview/presets, else $HOME/.config/vexaview/presets ("" when neither is set).
std::string UserPresetFolder();
// The .json files of the folders, the user's first, each folder's by name. A shipped look with the name of
// one of the user's presets is left out: the user's own is the one loaded. Missing folders list nothing.
std::vector<PresetFile> ListPresets(const std::string& userFolder, const std::vector<std::string>& shippedFolders);
// The file name a preset called `name` is saved under ("slow collapse" -> "slow collapse.json"), or "" when
// the name is empty, starts with a dot or holds a slash.
std::string PresetFileName(const std::string& name);

// Parameter i's value as a Name=Value text that ParamTable::Resolve accepts (labels for options).
std::string AssignmentText(const host::ParamInfo& param, float value, const std::string& text);

}  // namespace vexa::view
