#pragma once
// What the monitor learnt from each file, kept across restarts so that nothing unchanged is read again.
#include <simdjson.h>

#include <nlohmann/json.hpp>

#include "monitor_program/agent_source.h"

namespace lv::monitor_program {

nlohmann::json position_to_json(const TailPosition& position);
TailPosition position_from_json(const nlohmann::json& value);

nlohmann::json tally_to_json(const DayTally& tally);
// Days outside the counted window are left out.
DayTally tally_from(simdjson::dom::element value);

nlohmann::json file_to_json(const WatchedFile& file);
WatchedFile file_from(simdjson::dom::element value);

}  // namespace lv::monitor_program
