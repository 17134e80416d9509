// environment_guard.h: environment variables a test sets, and puts back as they were (a value, an empty value or
// unset) when the guard is restored or destroyed, the last change first.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vexa::test {

class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    ~EnvironmentGuard() { Restore(); }

    // Sets `name` to `value` (null: unsets it); a refused change fails the test.
    void Set(const char* name, const char* value)
    {
        Saved s{name, false, {}};
        s.had = platform::GetEnv(name, s.value);
        saved_.push_back(s);
        ASSERT_TRUE(platform::SetEnv(name, value)) << name;
    }

    // Puts back every variable changed since the guard was made or last restored.
    void Restore()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            platform::SetEnv(it->name.c_str(), it->had ? it->value.c_str() : nullptr);
        saved_.clear();
    }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

}  // namespace vexa::test
