// Filling a launcher template: a text whose "%s" conversions take string arguments in order and
// whose "%%" stands for one percent sign. Nothing else after a "%" is accepted, so a template
// can never read more arguments than it is given, whatever the kit's data holds.
//
// Plain functions, safe from any thread.
#pragma once

#include "util/String.h"
#include "util/Vector.h"

#include <string>

namespace Brenn {

// The filled text, or false (with `filled` untouched) when the template's conversions do not
// match the arguments: another conversion than "%s" or "%%", or a different number of "%s".
bool fillTemplate(const std::string& text,
                  const VLUtil::Vector<VLUtil::String>& arguments,
                  std::string& filled);

} // namespace Brenn
