#pragma once
// The public root certificates compiled into the program: the only roots its TLS connections trust.
#include <string_view>

namespace lv::content {

// PEM text of every root, concatenated.
std::string_view embedded_ca_roots();

}  // namespace lv::content
