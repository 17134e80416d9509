// ParamTable.cpp: reading the parameter table through plugMain and checking assignments against it.
#include "host/lib/ParamTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexa::host {
namespace {

using namespace ffgl;

// Lower case with '_' as ' ' and surrounding blanks dropped: "loop time" matches "Loop_Time".
std::string Folded(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '_' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
    // Only spaces are trimmed here, after every '_' has become ' ', so "_Gain_" folds to "gain".
    // Tabs are kept, and text made only of blanks or '_' folds to the empty string.
    const size_t first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// Drops spaces and tabs at both ends but keeps case and '_'. Text made only of those blanks
// becomes the empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Succeeds only when the whole trimmed text is one finite number: "0.5" passes, while "0.5x", "",
// "inf" and "nan" fail. On failure `*value` is left as it was.
bool ParseFloat(const std::string& text, float* value)
{
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // `end` must reach the terminator, so any text after the number rejects the whole value.
    if (*end != '\0' || !std::isfinite(v)) return false;
    *value = float(v);
    return true;
}

// These are the types Resolve checks as numbers against min and max. Boolean, event, option, text,
// file and buffer parameters are not among them.
bool IsRangeType(uint32_t type)
{
    switch (type) {
        case FF_TYPE_RED:
        case FF_TYPE_GREEN:
        case FF_TYPE_BLUE:
        case FF_TYPE_XPOS:
        case FF_TYPE_YPOS:
        case FF_TYPE_STANDARD:
        case FF_TYPE_INTEGER:
        case FF_TYPE_HUE:
        case FF_TYPE_SATURATION:
        case FF_TYPE_BRIGHTNESS:
        case FF_TYPE_ALPHA:
            return true;
        default:
            return false;
    }
}

// Labels with their positions, for error messages: labels {"Soft", "Hard"} give "Soft" (0), "Hard"
// (1), each label in quotes.
std::string QuotedLabels(const ParamInfo& p)
{
    std::string out;
    for (size_t i = 0; i < p.labels.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + p.labels[i] + "\" (" + std::to_string(i) + ")";
    }
    return out;
}

}  // namespace

bool ParamInfo::IsOption() const
{
    return type == FF_TYPE_OPTION;
}
bool ParamInfo::IsText() const
{
    return type == FF_TYPE_TEXT || type == FF_TYPE_FILE;
}

std::string ParamInfo::LabelOf(float value) const
{
    // Exact float equality, over only as many entries as the shorter of the two lists has; the
    // first match wins.
    for (size_t i = 0; i < elementValues.size() && i < labels.size(); ++i) {
        if (elementValues[i] == value) return labels[i];
    }
    return "";
}

const char* TypeName(uint32_t type)
{
    switch (type) {
        case FF_TYPE_BOOLEAN:
            return "boolean";
        case FF_TYPE_EVENT:
            return "event";
        case FF_TYPE_RED:
            return "red";
        case FF_TYPE_GREEN:
            return "green";
        case FF_TYPE_BLUE:
            return "blue";
        case FF_TYPE_XPOS:
            return "x-position";
        case FF_TYPE_YPOS:
            return "y-position";
        case FF_TYPE_STANDARD:
            return "range";
        case FF_TYPE_OPTION:
            return "option";
        case FF_TYPE_BUFFER:
            return "buffer";
        case FF_TYPE_INTEGER:
            return "integer";
        case FF_TYPE_FILE:
            return "file";
        case FF_TYPE_TEXT:
            return "text";
        case FF_TYPE_HUE:
            return "hue";
        case FF_TYPE_SATURATION:
            return "saturation";
        case FF_TYPE_BRIGHTNESS:
            return "brightness";
        case FF_TYPE_ALPHA:
            return "alpha";
        default:
            return "unknown";
    }
}

std::string FormatNumber(float value)
{
    char text[32];
    // %.6g keeps at most six significant digits, e.g. 0.125 gives "0.125" and 1234567 gives
    // "1.23457e+06".
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return text;
}

bool ParamTable::Read(const PluginLibrary& library, void* instance, std::string* error)
{
    params_.clear();
    const uint32_t count = library.NumParameters();
    // A count of FF_FAIL or above 10000 counts as no answer. params_ was cleared first, so no
    // earlier table survives a failed read.
    if (count == FF_FAIL || count > 10000) {
        *error = "the plug-in does not report its parameter count";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ParamInfo p;
        p.index = i;
        const auto name = library.ParameterName(i);
        // The read stops here with `false`, but the parameters before `i` stay in params_.
        if (!name) {
            *error = "the plug-in reports no name for parameter " + std::to_string(i);
            return false;
        }
        p.name = *name;
        p.type = library.ParameterType(i);
        // Display names need an instance. Without one, or when the answer is empty, the code-5
        // name stands in with '_' shown as ' ': "Loop_Time" becomes "Loop Time".
        const auto display = instance ? library.ParamDisplayName(instance, i) : std::nullopt;
        if (display && !display->empty()) {
            p.displayName = *display;
        } else {
            p.displayName = p.name;
            std::replace(p.displayName.begin(), p.displayName.end(), '_', ' ');
        }
        // Text and file parameters get only a default text; their defaultValue stays 0.
        if (p.IsText()) {
            p.defaultText = library.ParameterDefaultText(i).value_or("");
        } else {
            p.defaultValue = library.ParameterDefault(i);
        }
        // A missing or non-finite range keeps ParamInfo's 0..1.
        if (const auto range = library.GetRange(i); range && std::isfinite(range->min) && std::isfinite(range->max)) {
            p.min = range->min;
            p.max = range->max;
        }
        if (p.IsOption()) {
            // Elements are read only for options, at most 1000 of them; an FF_FAIL count leaves no
            // labels. A missing element name becomes its position, so labels and elementValues
            // always grow together.
            const uint32_t elements = library.NumElements(i, instance);
            for (uint32_t e = 0; elements != FF_FAIL && e < elements && e < 1000; ++e) {
                p.labels.push_back(library.ElementName(i, e, instance).value_or(std::to_string(e)));
                p.elementValues.push_back(library.ElementValue(i, e, instance));
            }
        }
        params_.push_back(std::move(p));
    }
    return true;
}

const ParamInfo* ParamTable::Find(const std::string& name) const
{
    // The exact pass covers every entry first, so an exact name beats an earlier entry that only
    // folds the same.
    for (const ParamInfo& p : params_) {
        if (p.name == name) return &p;
    }
    // Then the first entry whose name or display name folds the same: "loop time" finds
    // "Loop_Time".
    const std::string folded = Folded(name);
    for (const ParamInfo& p : params_) {
        if (Folded(p.name) == folded || Folded(p.displayName) == folded) return &p;
    }
    return nullptr;
}

bool ParamTable::Resolve(const std::string& assignment, Assignment* out, std::string* error) const
{
    // The split is at the first '=', so a value may hold '=': "Mode=a=b" names "Mode" with the
    // value "a=b".
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        *error = "--set needs Name=Value, got '" + assignment + "'";
        return false;
    }
    const std::string name = Trimmed(assignment.substr(0, eq)), valueText = Trimmed(assignment.substr(eq + 1));
    const ParamInfo* p = Find(name);
    if (!p) {
        std::string names;
        for (const ParamInfo& q : params_) names += (names.empty() ? "" : ", ") + q.name;
        *error = "unknown parameter '" + name + "'; the plug-in's parameters are: " + names + " (see --list-params)";
        return false;
    }
    out->index = p->index;
    out->isText = false;
    // Text and file values are passed on unchecked, empty ones included.
    if (p->IsText()) {
        out->isText = true;
        out->text = valueText;
        return true;
    }
    if (p->IsOption()) {
        // Labels are tried before positions, so a label spelled "1" wins over position 1.
        for (size_t i = 0; i < p->labels.size(); ++i) {
            if (Folded(p->labels[i]) == Folded(valueText)) {
                out->value = p->elementValues[i];
                return true;
            }
        }
        float position = 0.f;
        // A position must be a whole number from 0 to labels-1. With three labels, "2" picks
        // elementValues[2], while "3" and "1.5" fail.
        if (ParseFloat(valueText, &position) && position == std::floor(position) && position >= 0.f &&
            position < float(p->labels.size())) {
            out->value = p->elementValues[size_t(position)];
            return true;
        }
        *error = p->name + ": '" + valueText + "' is not one of its options; valid: " + QuotedLabels(*p);
        return false;
    }
    if (p->type == FF_TYPE_BOOLEAN || p->type == FF_TYPE_EVENT) {
        // valueText is already trimmed, and folding also lets "ON" or "Yes" match. Any other text,
        // "2" for one, fails.
        const std::string v = Folded(valueText);
        if (v == "1" || v == "on" || v == "true" || v == "yes") {
            out->value = 1.f;
            return true;
        }
        if (v == "0" || v == "off" || v == "false" || v == "no") {
            out->value = 0.f;
            return true;
        }
        *error = p->name + ": '" + valueText + "' is not a switch value; valid: on/off, true/false, yes/no, 1/0";
        return false;
    }
    // Buffer and unknown types are refused here.
    if (!IsRangeType(p->type)) {
        *error = p->name + ": a " + TypeName(p->type) + " parameter cannot be set from the command line";
        return false;
    }
    float value = 0.f;
    const std::string range = FormatNumber(p->min) + " to " + FormatNumber(p->max);
    if (!ParseFloat(valueText, &value)) {
        *error = p->name + ": '" + valueText + "' is not a number; valid: " + range;
        return false;
    }
    // Both bounds are inclusive: with 0..1, "1" passes and "1.01" fails.
    if (value < p->min || value > p->max) {
        *error = p->name + ": " + valueText + " is out of range; valid: " + range;
        return false;
    }
    // Integer parameters take only whole numbers inside the range: with 0..10, "3" passes and
    // "3.5" fails.
    if (p->type == FF_TYPE_INTEGER && value != std::floor(value)) {
        *error = p->name + ": '" + valueText + "' is not a whole number; valid: whole numbers " + range;
        return false;
    }
    out->value = value;
    return true;
}

}  // namespace vexa::host
