// Brenn::Criterion and its five kinds: the conditions a project places on the devices it is
// built for. A criterion builds its two texts (the line shown in the criteria list and its
// element in the project file) once in its constructor and never changes afterwards; to change
// one, delete it and make another.
//
// A project owns its criteria and deletes them with itself (Brenn::Project). Criteria hold no
// pointers; evaluating one only reads the device, so distinct threads may evaluate criteria on
// devices nobody is changing.
#pragma once

#include "util/String.h"

#include <cstdint>

namespace Brenn {

class Device;

class Criterion {
public:
    Criterion(const Criterion&) = delete;
    Criterion& operator=(const Criterion&) = delete;
    virtual ~Criterion() = default;

    virtual bool evaluate(const Device& device) const = 0;

    // The element written into the project file, "<Has feature=\"...\"/>" and so on.
    const VLUtil::String& getXmlText() const { return xmlText; }
    // The line shown for the criterion in the criteria list.
    const VLUtil::String& getDescription() const { return description; }

protected:
    Criterion() = default;

    VLUtil::String xmlText;
    VLUtil::String description;
};

// The device must have the feature (a description text from the definitions file).
class Has : public Criterion {
public:
    explicit Has(const VLUtil::String& feature);
    bool evaluate(const Device& device) const override;
    const VLUtil::String& getFeature() const { return feature; }

private:
    VLUtil::String feature;
};

// The device must not have the feature.
class Lacks : public Criterion {
public:
    explicit Lacks(const VLUtil::String& feature);
    bool evaluate(const Device& device) const override;
    const VLUtil::String& getFeature() const { return feature; }

private:
    VLUtil::String feature;
};

// The device's vendor (isVendor) or the device itself must carry this name. A device name
// matches devices of that name under any vendor.
class Is : public Criterion {
public:
    Is(bool isVendor, const VLUtil::String& name);
    bool evaluate(const Device& device) const override;
    const VLUtil::String& getName() const { return name; }
    bool getIsVendor() const { return isVendor; }

private:
    VLUtil::String name;
    bool isVendor;
};

// The negation of Is.
class Not : public Criterion {
public:
    Not(bool isVendor, const VLUtil::String& name);
    bool evaluate(const Device& device) const override;
    const VLUtil::String& getName() const { return name; }
    bool getIsVendor() const { return isVendor; }

private:
    VLUtil::String name;
    bool isVendor;
};

enum ConstantOp : int32_t { GT = 0, LT = 1, EQ = 2, NE = 3 };

// "<" style symbol of an operator ("" for a value outside the four) and its file code ("GT").
const char* constantOpSymbol(ConstantOp op);
const char* constantOpCode(ConstantOp op);

// Compares the device constant with the description `name` against `value`. A device without
// the constant, or with a negative value for it, counts as undefined: it passes exactly when
// allowUndefined is set, whatever op and value say.
class Constant : public Criterion {
public:
    Constant(ConstantOp op, const VLUtil::String& name, int32_t value, bool allowUndefined);
    bool evaluate(const Device& device) const override;
    ConstantOp getOp() const { return op; }
    const VLUtil::String& getName() const { return name; }
    int32_t getValue() const { return value; }
    bool getAllowUndefined() const { return allowUndefined; }

private:
    bool allowUndefined;
    ConstantOp op;
    VLUtil::String name;
    int32_t value;
};

} // namespace Brenn
