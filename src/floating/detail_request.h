#pragma once
// The capsule page's request for its detail card: a revision, the detail window's frame and an opaque view.
#include <cstdint>

#include "core/answer.h"
#include "core/result.h"
#include "floating/geometry.h"

namespace lv::floating {

struct FloatingDetailRequest {  // NOLINT(bugprone-exception-escape): as for Answer, json's unreachable throw
  std::uint64_t revision = 0;
  FloatingRect frame;
  json view;  // handed on unchanged
};

Result<FloatingDetailRequest> detail_request_from_json(const json& value);
ordered_json detail_request_json(const FloatingDetailRequest& request);

}  // namespace lv::floating
