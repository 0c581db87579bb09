#pragma once
// Object keys of the maker's store and the store URL built from them.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv::content {

inline constexpr std::size_t kMaxObjectKeyBytes = 512;

// One error text for every rule: "Invalid OSS object key".
Result<void> validate_oss_key(std::string_view key, std::size_t max);

// "https://{host}/{percent-encoded key}", after checking the key against kMaxObjectKeyBytes.
Result<std::string> oss_url(std::string_view key, std::string_view host);

}  // namespace lv::content
