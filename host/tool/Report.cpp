// Report.cpp: plug-in information and parameter table text.
#include "host/tool/Report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/lib/HostSession.h"
#include "host/tool/ImageFrames.h"
#include "host/tool/Options.h"

namespace vexa::tool {

using host::FormatNumber;
using host::ParamInfo;
using host::ParamTable;
using host::TypeName;

namespace {

// Text values are quoted; an option shows its number and, when it has one, its label, e.g. "2
// (Add)".
std::string ValueText(const ParamInfo& p, float value, const std::string& text)
{
    if (p.IsText()) return "\"" + text + "\"";
    if (p.IsOption()) {
        const std::string label = p.LabelOf(value);
        return FormatNumber(value) + (label.empty() ? "" : " (" + label + ")");
    }
    return FormatNumber(value);
}

std::string RangeText(const ParamInfo& p)
{
    if (p.IsText()) return "-";
    // An option parameter's range is its index range, 0 to labels-1, and "0..0" when it has no
    // labels.
    if (p.IsOption()) return "0.." + std::to_string(p.labels.empty() ? 0 : p.labels.size() - 1);
    return FormatNumber(p.min) + ".." + FormatNumber(p.max);
}

// In numbered form, each label is paired with its entry in `elementValues`; otherwise only the
// labels are joined.
std::string OptionsText(const ParamInfo& p, const char* separator, bool numbered)
{
    std::string out;
    for (size_t i = 0; i < p.labels.size(); ++i) {
        if (i) out += separator;
        out += numbered ? FormatNumber(p.elementValues[i]) + ": " + p.labels[i] : p.labels[i];
    }
    return out;
}

}  // namespace

void PrintInfo(const host::PluginLibrary& library, const std::string& path)
{
    // Each part is printed only when the plug-in supplies it, so a missing block just drops its
    // lines.
    const auto info = library.GetInfo();
    const auto extended = library.GetExtendedInfo();
    std::printf("file:          %s\n", path.c_str());
    if (info) {
        static const char* const kTypes[] = {"effect", "source", "mixer"};
        // strnlen keeps the read within the name field, so a name that fills the field without a
        // terminator still prints.
        std::printf("name:          %.*s\n", int(strnlen(info->PluginName, sizeof info->PluginName)), info->PluginName);
        // Only the four characters of the identifier field are printed.
        std::printf("identifier:    %.4s\n", info->PluginUniqueID);
        // Type codes outside the table print "unknown" rather than indexing past it.
        std::printf("type:          %s\n", info->PluginType < 3 ? kTypes[info->PluginType] : "unknown");
        std::printf("FFGL API:      %u.%u\n", info->APIMajorVersion, info->APIMinorVersion);
    }
    if (extended) {
        std::printf("version:       %u.%u\n", extended->PluginMajorVersion, extended->PluginMinorVersion);
        std::printf("description:   %s\n", extended->Description ? extended->Description : "");
        std::printf("about:         %s\n", extended->About ? extended->About : "");
    }
    if (const auto shortName = library.ShortName()) std::printf("short name:    %s\n", shortName->c_str());
    std::printf("inputs:        %u to %u\n", library.Caps(ffgl::FF_CAP_MINIMUM_INPUT_FRAMES),
                library.Caps(ffgl::FF_CAP_MAXIMUM_INPUT_FRAMES));
    std::printf("set time:      %s\n", library.Caps(ffgl::FF_CAP_SET_TIME) == ffgl::FF_TRUE ? "yes" : "no");
    std::printf("top-left:      %s\n",
                library.Caps(ffgl::FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION) == ffgl::FF_TRUE ? "yes" : "no");
    std::printf("log callback:  %s\n", library.HasSetLogCallback() ? "yes" : "no");
    std::printf("parameters:    %u\n", library.NumParameters());
}

// `values` and `texts` are read at `p.index`, so each must have an entry for every parameter
// index.
void PrintParamTable(const ParamTable& table, const std::vector<float>& values, const std::vector<std::string>& texts,
                     const std::string& format)
{
    const auto& params = table.Params();
    // In TSV form, min and max stay empty for text parameters, and options use 0 to labels-1, as
    // RangeText does.
    if (format == "tsv") {
        std::printf("index\tname\tdisplay_name\ttype\tmin\tmax\tdefault\tvalue\toptions\n");
        for (const ParamInfo& p : params) {
            const std::string def = p.IsText() ? p.defaultText : FormatNumber(p.defaultValue);
            const std::string value = p.IsText() ? texts[p.index] : FormatNumber(values[p.index]);
            std::printf(
                "%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", p.index, p.name.c_str(), p.displayName.c_str(),
                TypeName(p.type), p.IsText() ? "" : FormatNumber(p.IsOption() ? 0.f : p.min).c_str(),
                p.IsText()
                    ? ""
                    : FormatNumber(p.IsOption() ? float(p.labels.empty() ? 0 : p.labels.size() - 1) : p.max).c_str(),
                def.c_str(), value.c_str(), OptionsText(p, "|", false).c_str());
        }
        return;
    }
    // Seven aligned cells come first; the options go last and are not padded, so a long option
    // list does not widen the table.
    struct Row {
        std::string cells[7];
        std::string options;
    };
    std::vector<Row> rows;
    rows.push_back({{"#", "name", "display name", "type", "range", "default", "value"}, "options"});
    for (const ParamInfo& p : params) {
        Row r;
        r.cells[0] = std::to_string(p.index);
        r.cells[1] = p.name;
        r.cells[2] = p.displayName;
        r.cells[3] = TypeName(p.type);
        r.cells[4] = RangeText(p);
        r.cells[5] = ValueText(p, p.defaultValue, p.defaultText);
        r.cells[6] = ValueText(p, values[p.index], texts[p.index]);
        r.options = OptionsText(p, ", ", true);
        rows.push_back(r);
    }
    // Column widths cover the header row too; each cell is padded to its column's width plus 2, so
    // "speed" in a 10-wide column gets 7 spaces.
    size_t width[7] = {};
    for (const Row& r : rows)
        for (int c = 0; c < 7; ++c) width[c] = std::max(width[c], r.cells[c].size());
    for (const Row& r : rows) {
        std::string line;
        for (int c = 0; c < 7; ++c) {
            line += r.cells[c];
            line.append(width[c] - r.cells[c].size() + 2, ' ');
        }
        line += r.options;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

int ListPluginParams(const std::string& pluginPath, const std::vector<std::string>& sets, const std::string& format,
                     const char* tool)
{
    auto fail = [tool](int code, const std::string& message) {
        std::fprintf(stderr, "%s: error: %s\n", tool, message.c_str());
        return code;
    };
    host::HostSession session;
    session.SetHostName(tool);
    std::string error;
    if (!session.Open(pluginPath, false, &error)) return fail(kExitFailure, error);
    // Every setting is first resolved against the table alone, so a bad name or value leaves with
    // kExitUsage before any GL context exists.
    for (const std::string& set : sets) {
        host::Assignment a;
        if (!session.Params().Resolve(set, &a, &error)) return fail(kExitUsage, error);
    }
    // Display names and current values come from an instance, so the table is read as a host sees it.
    if (!session.CreateContext(&error) || !CreateSurfaces(session, 64, 36, 0, 0, &error) ||
        !session.Instantiate(&error))
        return fail(kExitFailure, error);
    // Applied again to the live instance, in the order given, so a later setting of the same name
    // wins.
    for (const std::string& set : sets) {
        if (!session.Set(set, &error)) return fail(kExitFailure, error);
    }
    const host::ParamTable& table = session.Params();
    std::vector<float> values;
    std::vector<std::string> texts;
    for (const host::ParamInfo& p : table.Params()) {
        // Text parameters get a placeholder 0 float and the others an empty text, so both vectors
        // stay one entry per parameter.
        values.push_back(p.IsText() ? 0.f : session.Library().GetParameter(session.Instance(), p.index));
        texts.push_back(p.IsText() ? session.Library().GetParameterText(session.Instance(), p.index).value_or("")
                                   : std::string());
    }
    PrintParamTable(table, values, texts, format);
    return kExitOk;
}

}  // namespace vexa::tool
