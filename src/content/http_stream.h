#pragma once
// One GET from the store, its body handed over piece by piece as it arrives: https only, the store host
// only, no redirects, no proxy, the status and declared size checked before any of the body.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "content/store_source.h"
#include "core/result.h"

namespace lv::content {

struct StreamFailure {
  enum Kind {
    Setup,     // the client could not be set up
    Connect,   // no answer
    Status,    // an answer outside 200 to 299 (`status`)
    Origin,    // not the store's https origin
    TooLarge,  // declared or received more than the limit
    Read,      // the body broke off (time-outs included)
    Caller,    // a handler refused
  };
  Kind kind;
  long status = 0;
  std::string text;  // the client's text, or the handler's
};

struct StreamHandlers {
  // Once the answer passed its checks, with its declared length; a failure refuses the answer with its text.
  std::function<Result<void>(std::optional<std::uint64_t> declared)> on_answer;
  // Each piece of the body in order, after the running total stayed within the limit; a failure ends the
  // transfer with its text.
  std::function<Result<void>(std::span<const std::uint8_t> piece)> on_piece;
  // Called now and then while the transfer runs, also while no data arrives (at least once a second).
  std::function<void()> on_tick;
};

// Blocks the calling thread for the whole transfer.
Result<void, StreamFailure> stream_get(const std::string& url, std::uint64_t limit, const StoreSource& store,
                                       const StreamHandlers& handlers);

}  // namespace lv::content
