// Params.h: the kit's parameter objects. The position in an instance's list is the host index; the name is
// the GLSL uniform name; the display name is what the host shows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace ffglqs {

class Param {
public:
    Param(std::string name, uint32_t type, float value)
        : name_(std::move(name)), displayName_(name_), type_(type), value_(value), default_(value)
    {
    }
    virtual ~Param() = default;

    const std::string& GetName() const { return name_; }
    const std::string& GetDisplayName() const { return displayName_; }
    void SetDisplayName(std::string display) { displayName_ = std::move(display); }
    uint32_t GetType() const { return type_; }

    float GetValue() const { return value_; }
    float GetDefault() const { return default_; }
    // Stores a host value; options map it to an element index.
    virtual void SetValue(float value) { value_ = value; }

    // Range reported to the host (code 41); 0..1 unless the kind has its own.
    virtual ffgl::RangeStruct GetRange() const { return {0.f, 1.f}; }

    // Option elements (code 31, 35, 36). Kinds without elements have none.
    virtual uint32_t NumElements() const { return 0; }
    virtual const char* ElementName(uint32_t) const { return nullptr; }
    virtual float ElementValue(uint32_t) const { return 0.f; }

    // Text kinds (TEXT, FILE) keep a string.
    const std::string& GetText() const { return text_; }
    void SetText(const char* text) { text_ = text ? text : ""; }

    static std::shared_ptr<Param> Create(std::string name, uint32_t type, float value)
    {
        return std::make_shared<Param>(std::move(name), type, value);
    }

protected:
    std::string name_;
    std::string displayName_;
    uint32_t type_;
    float value_;
    float default_;
    std::string text_;
};

// A float parameter with its own range; the host's value is stored unclamped.
class ParamRange : public Param {
public:
    ParamRange(std::string name, float value, ffgl::RangeStruct range)
        : Param(std::move(name), ffgl::FF_TYPE_STANDARD, value), range_(range)
    {
    }
    static std::shared_ptr<ParamRange> Create(std::string name, float value, ffgl::RangeStruct range)
    {
        return std::make_shared<ParamRange>(std::move(name), value, range);
    }
    ffgl::RangeStruct GetRange() const override { return range_; }

private:
    ffgl::RangeStruct range_;
};

// A list of labelled elements. The host is told element k's value as k and sets the parameter to it; the
// stored value is the element index, rounded to the nearest as the shaders round (a value that rounds to no
// element becomes 0).
class ParamOption : public Param {
public:
    ParamOption(std::string name, std::vector<std::string> labels, uint32_t defaultIndex)
        : Param(std::move(name), ffgl::FF_TYPE_OPTION, float(defaultIndex)), elements_(std::move(labels))
    {
        if (defaultIndex >= elements_.size()) value_ = default_ = 0.f;
    }
    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels,
                                               uint32_t defaultIndex = 0)
    {
        return std::make_shared<ParamOption>(std::move(name), std::move(labels), defaultIndex);
    }

    void SetValue(float value) override;
    ffgl::RangeStruct GetRange() const override { return {0.f, elements_.empty() ? 0.f : float(elements_.size() - 1)}; }
    uint32_t NumElements() const override { return uint32_t(elements_.size()); }
    const char* ElementName(uint32_t i) const override { return i < elements_.size() ? elements_[i].c_str() : nullptr; }
    float ElementValue(uint32_t i) const override { return float(i); }

private:
    std::vector<std::string> elements_;  // the labels; element k's value is k
};

}  // namespace ffglqs
