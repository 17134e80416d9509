// Script.cpp: the command table and the line checks.
#include "host/view/Script.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/tool/Options.h"

namespace vexa::view {
namespace {

// Argument kinds; CheckArgument holds each kind's rule.
enum class Arg { None, Text, OptionalText, Count, Number, OptionalNumber, Size };

struct Verb {
    const char* name;
    Arg arg;
};

// Verbs are looked up by exact, case-sensitive name in this table.
constexpr Verb kVerbs[] = {
    {"set", Arg::Text},        {"reset", Arg::OptionalText},
    {"frames", Arg::Count},    {"time", Arg::Number},
    {"fps", Arg::Number},      {"bpm", Arg::Number},
    {"tap", Arg::None},        {"play", Arg::None},
    {"pause", Arg::None},      {"size", Arg::Size},
    {"demo", Arg::Text},       {"open", Arg::Text},
    {"camera", Arg::Text},     {"drop", Arg::Text},
    {"background", Arg::Text}, {"snapshot", Arg::Text},
    {"screenshot", Arg::Text}, {"record", Arg::Text},
    {"stop", Arg::None},       {"save", Arg::Text},
    {"load", Arg::Text},       {"reload", Arg::None},
    {"quit", Arg::None},       {"click", Arg::Text},
    {"key", Arg::Text},        {"waitreload", Arg::OptionalNumber},
};

// Carriage returns are stripped as well, so files with CRLF line ends parse the same. A line with
// only blanks gives "".
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// `problem` is written only on failure, so the caller must pass it empty; the result is true when
// it stays empty.
bool CheckArgument(Arg arg, const std::string& text, std::string* problem)
{
    char* end = nullptr;
    switch (arg) {
        case Arg::None:
            if (!text.empty()) *problem = "takes no argument";
            break;
        case Arg::Text:
            if (text.empty()) *problem = "needs an argument";
            break;
        case Arg::OptionalText:
            break;
        case Arg::Count: {
            // `*end != '\0'` rejects trailing text, so "10x" fails; "0" fails the range check.
            const long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < 1 || n > 100000) *problem = "needs a frame count 1..100000";
            break;
        }
        case Arg::Number:
        case Arg::OptionalNumber: {
            // An empty argument passes only for OptionalNumber. "-1" fails the `v < 0.0` check,
            // and "inf" or "nan" fail isfinite.
            if (text.empty() && arg == Arg::OptionalNumber) break;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0) *problem = "needs a number of 0 or more";
            break;
        }
        case Arg::Size: {
            int w = 0, h = 0;
            if (!tool::ParseSize(text, &w, &h)) *problem = "needs a size WxH";
            break;
        }
    }
    return problem->empty();
}

}  // namespace

// Lines are checked in order and parsing stops at the first bad one; `commands` then holds only
// the lines before it.
bool ParseScript(const std::string& text, const std::string& fileName, std::vector<ScriptCommand>* commands,
                 std::string* error)
{
    commands->clear();
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment-only lines still count, so error numbers match the file's line
        // numbers.
        ++number;
        // Text from the first '#' on is dropped, then the rest is trimmed.
        const size_t hash = line.find('#');
        line = Trimmed(hash == std::string::npos ? line : line.substr(0, hash));
        if (line.empty()) continue;
        // The verb ends at the first space or tab. For example, "set  Mode=Manual " gives verb
        // "set" and argument "Mode=Manual".
        const size_t space = line.find_first_of(" \t");
        ScriptCommand c;
        c.verb = line.substr(0, space);
        c.argument = space == std::string::npos ? "" : Trimmed(line.substr(space));
        c.line = number;
        const Verb* verb = nullptr;
        for (const Verb& v : kVerbs) {
            if (c.verb == v.name) verb = &v;
        }
        // The error prefix has the form "name:line: ".
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        if (!verb) {
            *error = where + "unknown command '" + c.verb + "'";
            return false;
        }
        std::string problem;
        if (!CheckArgument(verb->arg, c.argument, &problem)) {
            *error = where + "'" + c.verb + "' " + problem;
            return false;
        }
        commands->push_back(c);
    }
    return true;
}

}  // namespace vexa::view
