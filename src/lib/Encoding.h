#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// Text inside the core is bytes in code page 1252. These two are the only crossings to UTF-8
// (widgets, D-Bus, plug-in interface, HTML, JSON).
std::string Cp1252ToUtf8(std::string_view text);

// Characters that code page 1252 cannot hold, and malformed UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace tarvik
