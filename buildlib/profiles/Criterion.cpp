/*
 * Gives each kind of criterion its two texts at construction and its test against a device. The
 * project file text goes through element, which leaves the escaping to appendAttribute, while the
 * description takes names as they stand. Is and Not share nameMatches, and Has and Lacks share
 * hasFeature, so each pair gives opposite answers for the same device and text.
 */
#include "profiles/Criterion.h"

#include "profiles/ProfileDatabase.h"
#include "xml/XMLEscape.h"

#include <string>

namespace Brenn {

namespace {

using VLUtil::String;

// "<Element" then ` name="escaped value"` per attribute (with its byte form after it when the
// value is not text XML can carry, see XMLEscape.h), then "/>".
String element(const char* name, std::initializer_list<std::pair<const char*, String>> attributes) {
    std::string out("<");
    out += name;
    for (const auto& [attribute, value] : attributes)
        Virtanel::XML::appendAttribute(out, attribute, value);
    out += "/>";
    return String(out.data(), static_cast<int32_t>(out.size()));
}

bool nameMatches(const Device& device, bool isVendor, const String& name) {
    // A device without a vendor matches no vendor name: Is rejects it and Not accepts it.
    if (isVendor)
        return device.getVendor() != nullptr && device.getVendor()->getName() == name;
    return device.getName() == name;
}

} // namespace

const char* constantOpSymbol(ConstantOp op) {
    // Without a default case, a compiler can warn when a new operator is missing here.
    switch (op) {
    case GT:
        return ">";
    case LT:
        return "<";
    case EQ:
        return "==";
    case NE:
        return "!=";
    }
    return "";
}

const char* constantOpCode(ConstantOp op) {
    switch (op) {
    case GT:
        return "GT";
    case LT:
        return "LT";
    case EQ:
        return "EQ";
    case NE:
        return "NE";
    }
    return "";
}

Has::Has(const String& feature) : feature(feature) {
    xmlText = element("Has", {{"feature", feature}});
    description = "Required feature: " + feature;
}

bool Has::evaluate(const Device& device) const { return device.hasFeature(feature); }

Lacks::Lacks(const String& feature) : feature(feature) {
    xmlText = element("Lacks", {{"feature", feature}});
    description = "Forbidden feature: " + feature;
}

bool Lacks::evaluate(const Device& device) const { return !device.hasFeature(feature); }

Is::Is(bool isVendor, const String& name) : name(name), isVendor(isVendor) {
    xmlText = element(isVendor ? "Vendor" : "Device", {{"is", name}});
    description = (isVendor ? "Vendor is " : "Device is ") + name;
}

bool Is::evaluate(const Device& device) const { return nameMatches(device, isVendor, name); }

Not::Not(bool isVendor, const String& name) : name(name), isVendor(isVendor) {
    // The element name is the same as for Is; only the attribute, isNot in place of is, tells the
    // two apart in the project file.
    xmlText = element(isVendor ? "Vendor" : "Device", {{"isNot", name}});
    description = (isVendor ? "Vendor isn't " : "Device isn't ") + name;
}

bool Not::evaluate(const Device& device) const { return !nameMatches(device, isVendor, name); }

Constant::Constant(ConstantOp op, const String& name, int32_t value, bool allowUndefined)
    : allowUndefined(allowUndefined), op(op), name(name), value(value) {
    const String number = VLUtil::integerToString(value);
    xmlText = element("Constant",
                      {{"op", constantOpCode(op)},
                       {"name", name},
                       {"value", number},
                       {"allowUndefined", allowUndefined ? "true" : "false"}});
    // LT with the name "RAM" and 64 shows as "RAM < 64". allowUndefined appears only in the XML,
    // so two criteria that differ just in it show the same line.
    description = name + " " + constantOpSymbol(op) + " " + number;
}

bool Constant::evaluate(const Device& device) const {
    const int32_t v = device.constantValue(name);
    // A missing constant arrives here as -1, so this test must come before the comparison:
    // otherwise -1 would pass "less than 10" or "not equal to 5" even with allowUndefined off.
    if (v < 0)
        return allowUndefined;
    switch (op) {
    case GT:
        return v > value;
    case LT:
        return v < value;
    case EQ:
        return v == value;
    case NE:
        return v != value;
    }
    // An operator outside the four accepts no device that has the constant defined.
    return false;
}

} // namespace Brenn
