#pragma once
// The files the application steers the monitor with: the mode word, the layer map and the slot lines.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor_program/line_tail.h"

namespace lv::monitor_program {

// The first `limit` bytes of a regular file; empty when it is missing. A link, a FIFO or any other kind of
// file is not opened as one (waiting on it would stop the whole program): `problem` tells why.
std::string read_regular_file(const std::filesystem::path& file, std::size_t limit, std::string& problem);

// Control files are read as the agents' files are: a link, a FIFO or any other file that is not a regular one
// is not opened, and only its first 64 KiB are read. `problem` tells why a file that is there was not read.

// The mode word of harness_mode.txt; "codex" when the file is missing or holds no known word.
std::string read_mode(const std::filesystem::path& file, std::string& problem);

// Layer number to agent id from harness_map.json; empty when missing or not a map.
std::map<int, std::string> read_layer_map(const std::filesystem::path& file, std::string& problem);

// The slot numbers (1 to 4) of the "K:n" lines appended since `position`; other lines are passed by.
std::vector<int> read_slot_lines(const std::filesystem::path& file, TailPosition& position);

// A position at the current end of the file, so lines written before the monitor ever ran are not acted on.
TailPosition end_of(const std::filesystem::path& file);

}  // namespace lv::monitor_program
