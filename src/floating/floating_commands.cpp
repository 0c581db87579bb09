// The floating commands: reading their arguments and handing them to the service.
#include "floating/floating_service.h"

namespace lv::floating {
namespace {

// A record argument that does not read answers the reader's message inside the argument error.
template <class T, class Read>
Result<T> record_arg(const CommandCall& call, std::string_view command, std::string_view key, Read read) {
  // The key must be present: at throws when it is missing, so that case does not come back as a
  // failure from here.
  auto value = read(call.args.at(std::string(key)));
  if (!value.ok()) return Result<T>::failure(argument_error(command, key, value.error()));
  return Result<T>::success(value.value());
}

// Null becomes no revision, which acknowledge treats as not matching. A value that is not a number
// makes get throw.
std::optional<std::uint64_t> optional_u64(const json& v) {
  if (v.is_null()) return std::nullopt;
  return v.get<std::uint64_t>();
}

// Wraps a plain function as a coroutine body. There is no co_await inside, so the function runs to
// its end in one go once the coroutine starts. The coroutine reaches body through the lambda
// object and the call by reference, so both must stay alive until the awaitable has finished.
AsyncBody async(std::function<Answer(CommandCall&)> body) {
  return [body = std::move(body)](CommandCall& call) -> asio::awaitable<Answer> { co_return body(call); };
}

}  // namespace

// Each handler captures the service by reference, so the service must outlive every use of the
// handlers put in the table. The handlers only unpack arguments and pass them on; the service
// produces the answers, apart from argument errors.
void install_floating_commands(CommandTable& table, FloatingService& service) {
  table.set_async("floating_is_open", async([&service](CommandCall&) { return service.is_open(); }));
  table.set_async("floating_toggle", async([&service](CommandCall& call) {
                    // Read before "open" is looked at, so a config that does not read is an error
                    // even when the call is meant to close the capsule.
                    auto config = record_arg<FloatingConfig>(call, "floating_toggle", "config", config_from_json);
                    if (!config.ok()) return Answer::error(config.error());
                    return service.toggle(call.args.at("open").get<bool>(), config.value());
                  }));
  table.set_async("floating_set_config", async([&service](CommandCall& call) {
                    // A config that does not read stops here, before the service is called.
                    auto config = record_arg<FloatingConfig>(call, "floating_set_config", "config", config_from_json);
                    if (!config.ok()) return Answer::error(config.error());
                    return service.set_config(config.value());
                  }));
  table.set_async("floating_reset_position", async([&service](CommandCall&) { return service.reset_position(); }));
  table.set_async("floating_get_config", async([&service](CommandCall&) { return service.get_config(); }));
  table.set_async("floating_get_position", async([&service](CommandCall&) { return service.get_position(); }));
  table.set_async("floating_move", async([&service](CommandCall& call) {
                    // Whole numbers are accepted as well, so 5 arrives as 5.0; a value that is not
                    // a number makes get throw.
                    return service.move(call.args.at("x").get<double>(), call.args.at("y").get<double>());
                  }));
  table.set_async("floating_set_size", async([&service](CommandCall& call) {
                    return service.set_size(call.args.at("width").get<double>(), call.args.at("height").get<double>());
                  }));
  table.set_sync("floating_transparency_supported",
                 [&service](CommandCall&) { return service.transparency_supported(); });
  table.set_sync("floating_get_environment", [&service](CommandCall&) { return service.get_environment(); });
  table.set_sync("floating_apply_frame", [&service](CommandCall& call) {
    // Only the form is checked here. The limits in frame_passes are not applied by the reader, so
    // a width of 5 still reaches apply_frame.
    auto frame = record_arg<FloatingRect>(call, "floating_apply_frame", "frame", rect_from_json);
    if (!frame.ok()) return Answer::error(frame.error());
    return service.apply_frame(frame.value());
  });
  table.set_sync("floating_save_placement", [&service](CommandCall& call) {
    // As with the frame, the reader does not apply placement_passes, so coordinates beyond its
    // limit are handed to the service.
    auto placement = record_arg<CapsulePlacement>(call, "floating_save_placement", "placement", placement_from_json);
    if (!placement.ok()) return Answer::error(placement.error());
    return service.save_placement(placement.value());
  });
  table.set_async("floating_update_detail", async([&service](CommandCall& call) {
                    // Null means that the card should go away. It has to be picked out first,
                    // because the record reader below expects a request.
                    if (call.args.at("detail").is_null()) return service.update_detail(std::nullopt);
                    auto request = record_arg<FloatingDetailRequest>(call, "floating_update_detail", "detail",
                                                                     detail_request_from_json);
                    if (!request.ok()) return Answer::error(request.error());
                    return service.update_detail(request.value());
                  }));
  table.set_sync("floating_get_detail", [&service](CommandCall&) { return service.get_detail(); });
  table.set_sync("floating_detail_action", [&service](CommandCall& call) {
    // Both keys must be present whatever the action is; an action that needs no revision can send
    // null for it.
    return service.detail_action(call.args.at("action").get<std::string>(), optional_u64(call.args.at("revision")));
  });
}

}  // namespace lv::floating
