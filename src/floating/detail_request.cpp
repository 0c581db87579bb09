/*
 * Reads a detail request from JSON and writes it back, leaving the frame to the rectangle
 * functions and passing the view through unexamined.
 */
#include "floating/detail_request.h"

#include <vector>

#include "floating/record_reader.h"

namespace lv::floating {
Result<FloatingDetailRequest> detail_request_from_json(const json& value) {
  using namespace record;
  static const std::vector<Member<FloatingDetailRequest>> members = {
      {"revision", into(&FloatingDetailRequest::revision, read_u64), true},
      {"frame", into(&FloatingDetailRequest::frame, rect_from_json), true},
      {"view", into(&FloatingDetailRequest::view, read_any), true},
  };
  return read_record(value, members, "FloatingDetailRequest", true);
}

ordered_json detail_request_json(const FloatingDetailRequest& r) {
  ordered_json out;
  out["revision"] = r.revision;
  out["frame"] = rect_json(r.frame);
  // The view is held as json, a different type from ordered_json, so it is converted by writing it
  // to text and parsing that.
  out["view"] = ordered_json::parse(r.view.dump());
  return out;
}

}  // namespace lv::floating
