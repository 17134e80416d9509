// Presets.cpp: preset files written and read with nlohmann::json.
#include "host/view/Presets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace vexa::view {
namespace {

// The shortest of %.6g and %.9g that reads back as the same float, so values survive a round trip exactly
// and still read well (0.13, not 0.129999995).
std::string ExactNumber(float value)
{
    const std::string shortText = host::FormatNumber(value);
    // The short text is kept only when parsing it back gives exactly the same float. Otherwise 9
    // significant digits are used, which always round-trip a float.
    if (std::strtof(shortText.c_str(), nullptr) == value) return shortText;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

}  // namespace

std::string AssignmentText(const host::ParamInfo& param, float value, const std::string& text)
{
    // Labels are used for options whose value matches a label; an option value with no label falls
    // through to a number.
    if (param.IsText()) return param.name + "=" + text;
    if (param.IsOption()) {
        const std::string label = param.LabelOf(value);
        if (!label.empty()) return param.name + "=" + label;
    }
    if (param.type == ffgl::FF_TYPE_BOOLEAN || param.type == ffgl::FF_TYPE_EVENT)
        return param.name + "=" + (value >= 0.5f ? "on" : "off");
    return param.name + "=" + ExactNumber(value);
}

std::string PresetToJson(const std::string& pluginName, const host::ParamTable& table, const std::vector<float>& values,
                         const std::vector<std::string>& texts)
{
    // ordered_json keeps parameters in table order in the written file.
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    for (const host::ParamInfo& p : table.Params()) {
        // Vectors shorter than the table fall back to the parameter's defaults.
        const float value = p.index < values.size() ? values[p.index] : p.defaultValue;
        if (p.IsText()) {
            parameters[p.name] = p.index < texts.size() ? texts[p.index] : p.defaultText;
        } else if (p.IsOption() && !p.LabelOf(value).empty()) {
            parameters[p.name] = p.LabelOf(value);
        } else if (p.type == ffgl::FF_TYPE_BOOLEAN || p.type == ffgl::FF_TYPE_EVENT) {
            parameters[p.name] = value >= 0.5f;
        } else {
            // Going through ExactNumber's text makes the JSON hold 0.13 for 0.13f, not the long
            // decimal of the float widened to a double.
            parameters[p.name] = std::strtod(ExactNumber(value).c_str(), nullptr);
        }
    }
    nlohmann::ordered_json preset;
    preset["plugin"] = pluginName;
    preset["parameters"] = parameters;
    return preset.dump(2) + "\n";
}

bool PresetFromJson(const std::string& json, std::vector<std::string>* assignments, std::string* error)
{
    assignments->clear();
    // With exceptions off, malformed text gives a discarded value instead of throwing.
    const nlohmann::ordered_json preset = nlohmann::ordered_json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (preset.is_discarded()) {
        *error = "not a JSON file";
        return false;
    }
    if (!preset.is_object() || !preset.contains("parameters") || !preset["parameters"].is_object()) {
        *error = "no \"parameters\" object in it";
        return false;
    }
    // ordered_json keeps the file's order, so assignments run in that order.
    for (const auto& [name, value] : preset["parameters"].items()) {
        if (value.is_string()) {
            assignments->push_back(name + "=" + value.get<std::string>());
        } else if (value.is_boolean()) {
            assignments->push_back(name + "=" + (value.get<bool>() ? "on" : "off"));
        } else if (value.is_number()) {
            assignments->push_back(name + "=" + ExactNumber(value.get<float>()));
        } else {
            *error = "the value of \"" + name + "\" is neither a number, a label nor true/false";
            return false;
        }
    }
    return true;
}

}  // namespace vexa::view

namespace vexa::view {

std::string UserPresetFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset.
    if (config && *config) return (std::filesystem::path(config) / "vexaview" / "presets").string();
    if (home && *home) return (std::filesystem::path(home) / ".config" / "vexaview" / "presets").string();
    return "";
}

std::vector<PresetFile> ListPresets(const std::string& userFolder, const std::vector<std::string>& shippedFolders)
{
    namespace fs = std::filesystem;
    std::vector<PresetFile> presets;
    auto add = [&](const std::string& folder, bool shipped) {
        std::vector<PresetFile> found;
        std::error_code ec;
        // The error_code form ends the loop for a missing or unreadable folder instead of
        // throwing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() != ".json" || p.filename().string()[0] == '.') continue;
            const std::string name = p.stem().string();
            bool taken = false;
            // Checks only the folders already added, so the user's folder, and then earlier
            // shipped folders, win a shared name.
            for (const PresetFile& known : presets) taken = taken || known.name == name;
            if (!taken) found.push_back(PresetFile{name, p.string(), shipped});
        }
        // Sorted within each folder only; the folders keep their order.
        std::sort(found.begin(), found.end(), [](const PresetFile& a, const PresetFile& b) { return a.name < b.name; });
        presets.insert(presets.end(), found.begin(), found.end());
    };
    if (!userFolder.empty()) add(userFolder, false);
    for (const std::string& folder : shippedFolders) add(folder, true);
    return presets;
}

std::string PresetFileName(const std::string& name)
{
    // Rejects names that would make a hidden file or reach outside the preset folder.
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) return "";
    return name + ".json";
}

}  // namespace vexa::view
