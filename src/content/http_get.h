#pragma once
// The guarded whole-body GET that every small download from the store goes through.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "content/store_source.h"
#include "core/json_args.h"
#include "core/result.h"
#include "core/runtime.h"

namespace lv::content {

inline constexpr const char* kTooLarge = "download is larger than the allowed limit";
inline constexpr const char* kUnsupportedProxy = "download failed: the proxy (https_proxy) must be an http:// proxy";

// One GET of the store URL of `key`, no redirects, no retries; at most `limit` body bytes.
// Blocks the calling thread for the whole transfer.
Result<Bytes> http_get_fixed_blocking(std::string_view key, std::size_t limit, const StoreSource& store);

// The same on the runtime's blocking pool.
asio::awaitable<Result<Bytes>> http_get_fixed(Runtime& runtime, std::string key, std::size_t limit, StoreSource store);

// The transfer behind http_get_fixed for an already built URL; only https URLs on the store host succeed.
Result<Bytes> get_fixed_url(const std::string& url, std::size_t limit, const StoreSource& store);

// The same transfer for `path` ("/..." ) on the source's host.
Result<Bytes> get_host_path(std::string_view path, std::size_t limit, const StoreSource& source);

}  // namespace lv::content
